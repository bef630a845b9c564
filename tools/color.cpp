// `tessavo color FROM TO C1 C2 C3 [C4]`: converts one colour between the models rgb, hsl,
// hsv, hcy, xyz, lab, cmy, cmyk, yiq and yuv, printing the components with "%.9g".
// A conversion between two models neither of which is rgb goes through rgb, as the library's
// composite conversions do (so "hsl hsl" shows what a round trip through rgb gives back).
// With no components it converts one colour per line of standard input (blank lines are
// skipped). Component counts: 4 for cmyk, 3 for every other model. Components are read
// as floats and are not range-checked: values outside the usual ranges flow through the
// formulas as they do in the library. A bad model name or component on the command line is
// a usage error (exit status 2); a bad line on standard input ends with status 1.
#include <pixel/color.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "registry.h"

namespace {

using Components = std::vector<float>;

struct Model {
    const char* name;
    int count;
    Components (*torgb)(const Components&);
    Components (*fromrgb)(const Components&);
};

pixel::Color three(const Components& c) { return {c[0], c[1], c[2]}; }
Components list(const pixel::Color& c) { return {c[0], c[1], c[2]}; }
Components list(const pixel::Color4& c) { return {c[0], c[1], c[2], c[3]}; }

template <auto To, auto From>
Model model(const char* name) {
    return {name, 3, [](const Components& c) { return list(To(three(c))); },
            [](const Components& c) { return list(From(three(c))); }};
}

const std::vector<Model>& models() {
    static const std::vector<Model> all = {
        {"rgb", 3, [](const Components& c) { return c; }, [](const Components& c) { return c; }},
        model<pixel::hsltorgb, pixel::rgbtohsl>("hsl"),
        model<pixel::hsvtorgb, pixel::rgbtohsv>("hsv"),
        model<pixel::hcytorgb, pixel::rgbtohcy>("hcy"),
        model<pixel::xyztorgb, pixel::rgbtoxyz>("xyz"),
        model<static_cast<pixel::Color (*)(const pixel::Color&)>(pixel::labtorgb),
              static_cast<pixel::Color (*)(const pixel::Color&)>(pixel::rgbtolab)>("lab"),
        model<pixel::cmytorgb, pixel::rgbtocmy>("cmy"),
        {"cmyk", 4, [](const Components& c) { return list(pixel::cmyktorgb({c[0], c[1], c[2], c[3]})); },
         [](const Components& c) { return list(pixel::rgbtocmyk(three(c))); }},
        model<pixel::yiqtorgb, pixel::rgbtoyiq>("yiq"),
        model<pixel::yuvtorgb, pixel::rgbtoyuv>("yuv"),
    };
    return all;
}

std::string modelnames() {
    std::string out;
    for (const auto& m : models()) out += (out.empty() ? "" : " ") + std::string(m.name);
    return out;
}

const Model* findmodel(std::string name) {
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& m : models())
        if (name == m.name) return &m;
    return nullptr;
}

// A float written in full (decimal or exponent form); false when it is not one.
bool parsefloat(const std::string& s, float& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return false;
    out = static_cast<float>(v);
    return true;
}

std::string format(const Components& c) {
    std::string out;
    char buffer[32];
    for (std::size_t i = 0; i < c.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(c[i]));
        if (i) out.push_back(' ');
        out += buffer;
    }
    return out;
}

Components convert(const Model& from, const Model& to, const Components& c) {
    if (from.torgb == to.torgb) return to.fromrgb(from.torgb(c));  // the same model: through rgb
    if (std::string(from.name) == "rgb") return to.fromrgb(c);
    if (std::string(to.name) == "rgb") return from.torgb(c);
    return to.fromrgb(from.torgb(c));
}

struct Options {
    std::string from, to;
    std::vector<std::string> components;
};

void setup(CLI::App& app) {
    static Options o;
    auto* cmd = app.add_subcommand(
        "color", "Convert a colour between the models rgb hsl hsv hcy xyz lab cmy cmyk yiq yuv (through rgb)");
    cmd->add_option("FROM", o.from, "Model of the given colour: " + modelnames())->required();
    cmd->add_option("TO", o.to, "Model to convert to: " + modelnames())->required();
    cmd->add_option("COMPONENTS", o.components,
                    "The colour's components (4 for cmyk, else 3); none: read one colour per line from standard input")
        ->expected(0, 4);
    cmd->callback([] {
        const Model* from = findmodel(o.from);
        if (!from) throw CLI::ValidationError("FROM", "unknown colour model \"" + o.from + "\"; use one of: " + modelnames());
        const Model* to = findmodel(o.to);
        if (!to) throw CLI::ValidationError("TO", "unknown colour model \"" + o.to + "\"; use one of: " + modelnames());
        const std::string expected = std::to_string(from->count) + " components for " + from->name;
        if (!o.components.empty()) {
            if (static_cast<int>(o.components.size()) != from->count)
                throw CLI::ValidationError("COMPONENTS", "expected " + expected + ", got " + std::to_string(o.components.size()));
            Components c(o.components.size());
            for (std::size_t i = 0; i < c.size(); ++i)
                if (!parsefloat(o.components[i], c[i]))
                    throw CLI::ValidationError("COMPONENTS", "\"" + o.components[i] + "\" is not a number");
            std::cout << format(convert(*from, *to, c)) << '\n';
            return;
        }
        std::string line;
        long number = 0;
        while (std::getline(std::cin, line)) {
            ++number;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::vector<std::string> words;
            std::size_t i = 0;
            while (i < line.size()) {
                while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == ',')) ++i;
                const std::size_t start = i;
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ',') ++i;
                if (i > start) words.push_back(line.substr(start, i - start));
            }
            if (words.empty()) continue;
            Components c(words.size());
            bool ok = static_cast<int>(words.size()) == from->count;
            for (std::size_t k = 0; ok && k < c.size(); ++k) ok = parsefloat(words[k], c[k]);
            if (!ok) {
                std::cout.flush();
                std::cerr << "tessavo color: line " << number << ": expected " << expected << ", got \"" << line << "\"\n";
                tools::exitcode() = 1;
                return;
            }
            std::cout << format(convert(*from, *to, c)) << '\n';
        }
    });
}

tools::Registrar registrar(50, setup);

}  // namespace

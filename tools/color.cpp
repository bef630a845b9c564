// `tessavo color FROM TO C1 C2 C3 [C4]`: converts one colour between the models rgb, hsl,
// hsv, hcy, xyz, lab, cmy, cmyk, yiq and yuv, printing the components with "%.9g".
// A conversion between two models neither of which is rgb goes through rgb, as the library's
// composite conversions do (so "hsl hsl" shows what a round trip through rgb gives back).
// With no components it converts one colour per line of standard input (blank lines are
// skipped). Component counts: 4 for cmyk, 3 for every other model. Components are read
// as floats and are not range-checked: values outside the usual ranges flow through the
// formulas as they do in the library, but a component beyond the float range, NaN or an
// infinity is refused, and so is a result that is not finite (never printed as nan or inf).
// Components may be negative ("-1", "-.5") before or after "--". A bad model name or
// component on the command line is a usage error (exit status 2); a bad line on standard
// input, or a result that is not finite, ends with status 1, naming the token and its line.
#include <pixel/color.h>

#include <platform/error.h>
#include <platform/text.h>

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cmath>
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

// Why a token is not a usable component; empty when `out` holds its value.
std::string parsefloat(const std::string& s, float& out) {
    const std::string shown = "\"" + platform::printable(s) + "\"";
    if (s.empty()) return "an empty component is not a number";
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (end != s.c_str() + s.size()) return shown + " is not a number";
    if (!std::isfinite(v)) return shown + " is not a finite number";
    const float f = static_cast<float>(v);
    if (!std::isfinite(f)) return shown + " is out of range (at most about 3.4e38 either way)";
    out = f;
    return "";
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

// The converted colour, or an error message when a result is not a finite number.
std::string converted(const Model& from, const Model& to, const Components& c, std::string& error) {
    const Components result = convert(from, to, c);
    for (float v : result)
        if (!std::isfinite(v)) {
            error = "converting " + format(c) + " from " + from.name + " to " + to.name + " gives no finite result";
            return "";
        }
    return format(result);
}

// One colour per line of standard input until its end; the exit status.
int fromstdin(const Model& from, const Model& to) {
    const std::string expected = std::to_string(from.count) + " components for " + from.name;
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
        std::string error;
        Components c(words.size());
        for (std::size_t k = 0; error.empty() && k < c.size(); ++k) error = parsefloat(words[k], c[k]);
        if (error.empty() && static_cast<int>(words.size()) != from.count)
            error = "expected " + expected + ", got " + std::to_string(words.size());
        std::string out;
        if (error.empty()) out = converted(from, to, c, error);
        if (!error.empty()) {
            std::cout.flush();
            std::cerr << "tessavo color: line " << number << ": " << error << "\n";
            return 1;
        }
        std::cout << out << '\n';
        if (!platform::standardoutputok()) return 1;
    }
    return 0;
}

const Model& modelorusage(const std::string& name, const char* role) {
    const Model* m = findmodel(name);
    if (!m)
        throw tools::UsageError{std::string(role) + ": unknown colour model \"" + platform::printable(name) +
                                "\"; use one of: " + modelnames()};
    return *m;
}

// The command line: FROM TO [C1 C2 C3 [C4]], with components that may start with '-'.
int run(CLI::App& self, const std::vector<std::string>& args) {
    std::vector<std::string> positionals;
    bool dashes = false;
    for (const auto& a : args) {
        float ignored;
        if (dashes || a.size() < 2 || a[0] != '-' || parsefloat(a, ignored).empty() || a == "-") {
            positionals.push_back(a);
        } else if (a == "--") {
            dashes = true;
        } else if (a == "--help" || a == "-h") {
            std::cout << self.help("tessavo");
            return 0;
        } else {
            throw tools::UsageError{"unknown option \"" + platform::printable(a) + "\""};
        }
    }
    if (positionals.size() < 2) throw tools::UsageError{positionals.empty() ? "FROM and TO are required" : "TO is required"};
    const Model& from = modelorusage(positionals[0], "FROM");
    const Model& to = modelorusage(positionals[1], "TO");
    if (positionals.size() == 2) return fromstdin(from, to);
    const std::size_t count = positionals.size() - 2;
    if (static_cast<int>(count) != from.count)
        throw tools::UsageError{"expected " + std::to_string(from.count) + " components for " + from.name + ", got " +
                                std::to_string(count)};
    Components c(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string error = parsefloat(positionals[i + 2], c[i]);
        if (!error.empty()) throw tools::UsageError{error};
    }
    std::string error;
    const std::string out = converted(from, to, c, error);
    if (!error.empty()) {
        std::cerr << "tessavo color: " << error << "\n";
        return 1;
    }
    std::cout << out << '\n';
    return 0;
}

void setup(CLI::App& app) {
    // The arguments are read by run(); this entry describes them for --help.
    auto* cmd = app.add_subcommand(
        "color", "Convert a colour between the models rgb hsl hsv hcy xyz lab cmy cmyk yiq yuv (through rgb)");
    static std::string from, to;
    static std::vector<std::string> components;
    cmd->add_option("FROM", from, "Model of the given colour: " + modelnames())->required();
    cmd->add_option("TO", to, "Model to convert to: " + modelnames())->required();
    cmd->add_option("COMPONENTS", components,
                    "The colour's components (4 for cmyk, else 3; negative ones welcome, also after --); none: read "
                    "one colour per line from standard input");
    std::vector<std::string> names;
    for (const auto& m : models()) names.emplace_back(m.name);
    tools::completewith(cmd->get_option("FROM"), names);
    tools::completewith(cmd->get_option("TO"), names);
}

tools::Registrar registrar(50, setup);
tools::RawRegistrar raw("color", run);

}  // namespace

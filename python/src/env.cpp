// tessavo._tessavo.env: the environment library's BrickEnv and VectorEnv, mapped onto
// Python. Everything the environment decides (actions, observations, episodes, frame skip,
// sticky actions, no-op starts, snapshots, the threads of the vector env) is the library's;
// this file only converts arguments and hands out numpy arrays. tessavo/env.py builds the
// Gymnasium-facing classes on these.
//
// Observations are handed out as new arrays (the environment writes straight into them),
// or, when asked, as a read-only view of the environment's own buffer, whose base holds the
// environment so the view outlives the Python object safely. Steps release the GIL.
#include "bindings.h"

#include <env/env.h>
#include <env/vector.h>
#include <game/session.h>

#include <cstring>
#include <memory>

namespace tessavo::python {

namespace {

constexpr const char* kMakeEnv = "make one with tessavo.env.BrickEnv()";

env::EnvOptions optionsfrom(const std::string& action, int columns, const std::string& observation, int width,
                            int height, int frameskip, bool maxpool, double repeat, int noopmax, bool endonloss,
                            std::int64_t maxsteps) {
    env::EnvOptions o;
    try {
        o.action = env::actionkind(action);
        o.observation = env::observationkind(observation);
    } catch (const env::EnvError& e) {
        throw py::value_error(e.what());
    }
    o.columns = columns;
    o.width = width;
    o.height = height;
    o.frameskip = frameskip;
    o.maxpool = maxpool;
    o.repeat_action_probability = repeat;
    o.noop_max = noopmax;
    o.end_on_ball_lost = endonloss;
    o.max_episode_steps = maxsteps;
    try {
        env::check(o);
    } catch (const env::EnvError& e) {
        throw py::value_error(e.what());
    }
    return o;
}

py::dtype dtypeof(const env::EnvOptions& o) {
    return o.observation == env::ObservationKind::state ? py::dtype::of<float>() : py::dtype::of<std::uint8_t>();
}

std::vector<py::ssize_t> pyshape(const env::BrickEnv& e) {
    std::vector<py::ssize_t> s;
    for (std::size_t n : e.shape()) s.push_back(static_cast<py::ssize_t>(n));
    return s;
}

py::dict infodict(const env::Info& i) {
    py::dict d;
    d["score"] = i.score;
    d["deaths"] = i.deaths;
    d["bricks"] = i.bricks;
    d["frame"] = i.frame;
    d["steps"] = i.steps;
    d["noops"] = i.noops;
    d["winner"] = i.winner;
    d["ball"] = py::make_tuple(i.ballx, i.bally, i.ballxv, i.ballyv, i.ballhidden);
    d["paddle"] = py::make_tuple(i.paddlex, i.paddlerealxv);
    return d;
}

py::array statebound(const std::array<float, env::kStateSize>& b) {
    py::array_t<float> a(env::kStateSize);
    std::memcpy(a.mutable_data(), b.data(), sizeof(float) * env::kStateSize);
    return a;
}

// One environment, shared with the views handed out of it.
struct PyEnv {
    std::shared_ptr<env::BrickEnv> e;
    py::object view;  // the read-only view of e's observation buffer, made once
};

PyEnv& envof(const py::handle& self) { return initialised<PyEnv>(self, kMakeEnv); }

py::array newobservation(const env::BrickEnv& e, const env::EnvOptions& o, py::ssize_t batch = -1) {
    std::vector<py::ssize_t> shape = pyshape(e);
    if (batch >= 0) shape.insert(shape.begin(), batch);
    return py::array(dtypeof(o), shape);
}

struct PyVector {
    std::unique_ptr<env::VectorEnv> v;
};

}  // namespace

void bindenv(py::module_& m) {
    py::class_<PyEnv>(m, "BrickEnv", "The game as an environment, stepped by the environment library.")
        .def(py::init([](const std::string& action, int columns, const std::string& observation, int width, int height,
                         int frameskip, bool maxpool, double repeat, int noopmax, bool endonloss, std::int64_t maxsteps) {
                 auto o = optionsfrom(action, columns, observation, width, height, frameskip, maxpool, repeat, noopmax,
                                      endonloss, maxsteps);
                 static const std::shared_ptr<font::Font> font = game::builtinfont();  // read once; one thread uses it
                 return PyEnv{std::make_shared<env::BrickEnv>(o, font), py::object()};
             }),
             py::kw_only(), py::arg("action"), py::arg("columns"), py::arg("observation"), py::arg("width"),
             py::arg("height"), py::arg("frameskip"), py::arg("maxpool"), py::arg("repeat_action_probability"),
             py::arg("noop_max"), py::arg("end_on_ball_lost"), py::arg("max_episode_steps"))
        .def_property_readonly("shape", [](const py::handle& s) { return py::tuple(py::cast(pyshape(*envof(s).e))); })
        .def(
            "reset",
            [](const py::handle& s, std::optional<std::uint64_t> seed) {
                env::BrickEnv& e = *envof(s).e;
                py::gil_scoped_release unlocked;
                e.reset(seed);
            },
            py::arg("seed") = py::none())
        .def(
            "step",
            [](const py::handle& s, double a0, double a1) {
                env::BrickEnv& e = *envof(s).e;
                env::StepResult r;
                {
                    py::gil_scoped_release unlocked;
                    r = e.step({a0, a1});
                }
                return py::make_tuple(r.reward, r.terminated, r.truncated);
            },
            py::arg("a0"), py::arg("a1") = 0.0)
        .def(
            "observation",
            [](const py::handle& s, bool copy) -> py::object {
                PyEnv& p = envof(s);
                if (!p.e->started()) throw py::value_error("the environment has not been reset");
                if (copy) {
                    py::array a = newobservation(*p.e, p.e->options());
                    p.e->observe(static_cast<std::uint8_t*>(a.mutable_data()));
                    return a;
                }
                if (!p.view) {
                    auto* keep = new std::shared_ptr<env::BrickEnv>(p.e);
                    py::capsule base(keep, [](void* q) { delete static_cast<std::shared_ptr<env::BrickEnv>*>(q); });
                    std::vector<py::ssize_t> shape = pyshape(*p.e);
                    py::array a(dtypeof(p.e->options()), shape, {}, p.e->observation(), base);
                    a.attr("setflags")(py::arg("write") = false);
                    p.view = std::move(a);
                }
                return p.view;
            },
            py::arg("copy"))
        .def("render",
             [](const py::handle& s) {
                 env::BrickEnv& e = *envof(s).e;
                 py::array_t<std::uint8_t> a({512, 512, 3});
                 std::uint8_t* out = a.mutable_data();
                 {
                     py::gil_scoped_release unlocked;
                     e.renderrgb(out);
                 }
                 return a;
             })
        .def_property_readonly("frame",
             [](const py::handle& s) {
                 env::BrickEnv& e = *envof(s).e;
                 py::array_t<std::uint8_t> a({512, 512, 4});
                 std::memcpy(a.mutable_data(), e.frame(), 512 * 512 * 4);
                 return a;
             })
        .def("info", [](const py::handle& s) { return infodict(envof(s).e->info()); })
        .def("started", [](const py::handle& s) { return envof(s).e->started(); })
        .def("save",
             [](const py::handle& s) {
                 const auto bytes = env::encode(envof(s).e->save());
                 return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
             })
        .def(
            "restore",
            [](const py::handle& s, const py::bytes& b) {
                const std::string_view v = b;
                const auto snap = env::decode({reinterpret_cast<const std::uint8_t*>(v.data()), v.size()});
                envof(s).e->restore(snap);
            },
            py::arg("state"))
        .def("autopilot",
             [](const py::handle& s) {
                 env::BrickEnv& e = *envof(s).e;
                 const platform::MouseSample m = game::autopilot(e.game(), e.info().frame + 1);
                 return py::make_tuple(m.x, m.y, platform::heldbuttons(m), m.wheel);
             })
        .def("json", [](const py::handle& s) {
            env::BrickEnv& e = *envof(s).e;
            return game::tracejson(game::record(e.game(), e.info().frame, e.game().clock().now()));
        });

    m.def("state_low", [] { return statebound(env::statelow()); });
    m.def("state_high", [] { return statebound(env::statehigh()); });
    m.attr("STATE_SIZE") = env::kStateSize;
    m.attr("FRAME_SIDE") = env::kFrameSide;
    {
        py::list fields, actions, observations;
        for (int i = 0; i < env::kStateSize; ++i) fields.append(env::statefield(i));
        for (std::string_view n : env::actionnames()) actions.append(py::str(n.data(), n.size()));
        for (std::string_view n : env::observationnames()) observations.append(py::str(n.data(), n.size()));
        m.attr("STATE_FIELDS") = py::tuple(fields);
        m.attr("ACTIONS") = py::tuple(actions);
        m.attr("OBSERVATIONS") = py::tuple(observations);
    }
    m.def(
        "action_kind",
        [](const std::string& name) {
            try {
                return std::string(env::name(env::actionkind(name)));
            } catch (const env::EnvError& e) {
                throw py::value_error(e.what());
            }
        },
        py::arg("name"), "The action kind's own name for `name`; ValueError naming the choices.");
    m.def(
        "observation_kind",
        [](const std::string& name) {
            try {
                return std::string(env::name(env::observationkind(name)));
            } catch (const env::EnvError& e) {
                throw py::value_error(e.what());
            }
        },
        py::arg("name"), "The observation kind's own name for `name` (\"gray\" is \"grey\"); ValueError naming the choices.");
    m.def(
        "spaces",
        [](const std::string& action, int columns, const std::string& observation, int width, int height, int frameskip,
           bool maxpool, double repeat, int noopmax, bool endonloss, std::int64_t maxsteps) {
            const auto o = optionsfrom(action, columns, observation, width, height, frameskip, maxpool, repeat, noopmax,
                                       endonloss, maxsteps);
            const env::ObservationSpace os = env::observationspace(o);
            const env::ActionSpace as = env::actionspace(o);
            std::vector<py::ssize_t> shape(os.shape.begin(), os.shape.end());
            auto numbers = [](const std::vector<double>& v) { return py::array_t<double>(static_cast<py::ssize_t>(v.size()), v.data()); };
            const char* form = as.form == env::ActionSpace::Form::box             ? "box"
                               : as.form == env::ActionSpace::Form::multidiscrete ? "multi_discrete"
                                                                                  : "discrete";
            auto observed = py::make_tuple(py::tuple(py::cast(shape)), os.real ? "float32" : "uint8", numbers(os.low),
                                           numbers(os.high));
            auto acted = py::make_tuple(form, as.integer ? "int64" : "float32", numbers(as.low), numbers(as.high),
                                        py::tuple(py::cast(as.counts)));
            return py::make_tuple(observed, acted);
        },
        py::kw_only(), py::arg("action"), py::arg("columns"), py::arg("observation"), py::arg("width"),
        py::arg("height"), py::arg("frameskip"), py::arg("maxpool"), py::arg("repeat_action_probability"),
        py::arg("noop_max"), py::arg("end_on_ball_lost"), py::arg("max_episode_steps"),
        "((shape, dtype, low, high), (form, dtype, low, high, counts)): the observation and action spaces the "
        "options make. Image bounds are one value for every element; form is \"box\", \"multi_discrete\" or "
        "\"discrete\" (counts: the choices of each entry).");

    py::class_<PyVector>(m, "VectorEnv", "N environments stepped together across threads.")
        .def(py::init([](int n, int threads, const std::string& action, int columns, const std::string& observation,
                         int width, int height, int frameskip, bool maxpool, double repeat, int noopmax, bool endonloss,
                         std::int64_t maxsteps) {
                 auto o = optionsfrom(action, columns, observation, width, height, frameskip, maxpool, repeat, noopmax,
                                      endonloss, maxsteps);
                 try {
                     return PyVector{std::make_unique<env::VectorEnv>(o, n, threads)};
                 } catch (const env::EnvError& e) {
                     throw py::value_error(e.what());
                 }
             }),
             py::kw_only(), py::arg("num_envs"), py::arg("threads"), py::arg("action"), py::arg("columns"),
             py::arg("observation"), py::arg("width"), py::arg("height"), py::arg("frameskip"), py::arg("maxpool"),
             py::arg("repeat_action_probability"), py::arg("noop_max"), py::arg("end_on_ball_lost"),
             py::arg("max_episode_steps"))
        .def_property_readonly("num_envs", [](const PyVector& p) { return p.v->size(); })
        .def_property_readonly("threads", [](const PyVector& p) { return p.v->threads(); })
        .def(
            "reset",
            [](PyVector& p, const std::vector<std::optional<std::uint64_t>>& seeds) {
                py::array obs = newobservation(p.v->at(0), p.v->options(), p.v->size());
                auto* out = static_cast<std::uint8_t*>(obs.mutable_data());
                {
                    py::gil_scoped_release unlocked;
                    p.v->reset(seeds, out);
                }
                return obs;
            },
            py::arg("seeds"))
        .def(
            "step",
            [](PyVector& p, const py::array_t<double, py::array::c_style | py::array::forcecast>& actions) {
                const int n = p.v->size();
                if (actions.ndim() != 2 || actions.shape(0) != n || actions.shape(1) != 2)
                    throw py::value_error("actions must be an array of shape (" + std::to_string(n) + ", 2)");
                std::vector<env::ActionValue> a(n);
                for (int i = 0; i < n; ++i) a[i] = {actions.at(i, 0), actions.at(i, 1)};
                py::array obs = newobservation(p.v->at(0), p.v->options(), n);
                py::array_t<double> rewards(n);
                py::array_t<bool> terminated(n), truncated(n);
                auto* out = static_cast<std::uint8_t*>(obs.mutable_data());
                double* r = rewards.mutable_data();
                auto* t = reinterpret_cast<std::uint8_t*>(terminated.mutable_data());
                auto* u = reinterpret_cast<std::uint8_t*>(truncated.mutable_data());
                {
                    py::gil_scoped_release unlocked;
                    p.v->step(a.data(), out, r, t, u);
                }
                return py::make_tuple(obs, rewards, terminated, truncated);
            },
            py::arg("actions"))
        .def("autoresetting", [](const PyVector& p) {
            py::array_t<bool> a(p.v->size());
            for (int i = 0; i < p.v->size(); ++i) a.mutable_data()[i] = p.v->autoresetting(i);
            return a;
        })
        .def("info", [](PyVector& p, int i) {
            if (i < 0 || i >= p.v->size()) throw py::index_error("no environment " + std::to_string(i));
            return infodict(p.v->at(i).info());
        }, py::arg("index"))
        .def("infos", [](PyVector& p) {
            const int n = p.v->size();
            py::array_t<std::int64_t> score(n), deaths(n), bricks(n), frame(n);
            for (int i = 0; i < n; ++i) {
                const env::Info in = p.v->at(i).info();
                score.mutable_data()[i] = in.score;
                deaths.mutable_data()[i] = in.deaths;
                bricks.mutable_data()[i] = in.bricks;
                frame.mutable_data()[i] = in.frame;
            }
            py::dict d;
            d["score"] = score;
            d["deaths"] = deaths;
            d["bricks"] = bricks;
            d["frame"] = frame;
            return d;
        });
}

}  // namespace tessavo::python

// Whole programs as the benchmarks time them: started, optionally pinned to one core and given
// extra environment, waited for; their wall time and processor time; medians of paired runs.
#pragma once

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct BenchRun {
    bool ok;            // it ran and exited 0
    double seconds;     // from just before the fork to its end
    double cpu_seconds; // user and system time of it and its threads
};

inline double bench_clock() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

// Idle time of each processor so far, from /proc/stat (clock ticks), by processor number.
inline std::vector<long long> bench_idle_ticks() {
    std::vector<long long> idle;
    std::ifstream in("/proc/stat");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("cpu", 0) != 0 || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        std::istringstream fields(line.substr(3));
        int cpu;
        long long user, nice, system, idle_ticks;
        if (!(fields >> cpu >> user >> nice >> system >> idle_ticks) || cpu < 0) continue;
        if (static_cast<size_t>(cpu) >= idle.size()) idle.resize(static_cast<size_t>(cpu) + 1, -1);
        idle[static_cast<size_t>(cpu)] = idle_ticks;
    }
    return idle;
}

// The core the pinned runs of this program go to, as `taskset -c N` would pin them: of those this
// process may run on, the one that was idlest over a quarter of a second, chosen once. On a
// machine others share, the first core is often the busiest.
inline int bench_one_core() {
    static const int core = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0) return 0;
        const std::vector<long long> before = bench_idle_ticks();
        usleep(250000);
        const std::vector<long long> after = bench_idle_ticks();
        int best = -1;
        long long most = -1;
        for (int i = 0; i < CPU_SETSIZE; i++) {
            if (!CPU_ISSET(i, &set)) continue;
            const size_t k = static_cast<size_t>(i);
            const long long idle = k < before.size() && k < after.size() && before[k] >= 0 ? after[k] - before[k] : 0;
            if (best < 0 || idle > most) best = i, most = idle;
        }
        return best < 0 ? 0 : best;
    }();
    return core;
}

// Starts argv[0] with its arguments (pinned to `core` when it is >= 0, in `dir` when given, with
// `env` entries "NAME=value" added), its output thrown away, and waits for it.
inline BenchRun bench_run(const std::vector<std::string>& argv, int core = -1, const std::vector<std::string>& env = {},
                          const std::string& dir = "") {
    const double t0 = bench_clock();
    const pid_t pid = fork();
    if (pid < 0) return BenchRun{false, 0.0, 0.0};
    if (pid == 0) {
        if (core >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(core, &set);
            sched_setaffinity(0, sizeof set, &set);
        }
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage = {};
    wait4(pid, &status, 0, &usage);
    const double seconds = bench_clock() - t0;
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec +
                       usage.ru_stime.tv_usec * 1e-6;
    return BenchRun{WIFEXITED(status) && WEXITSTATUS(status) == 0, seconds, cpu};
}

inline double bench_median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// Two measures taken in turns, `rounds` times each, and their medians: the load of a shared
// machine falls on both alike. A measure below 0 is a failed run, and leaves ok false.
struct BenchPaired {
    double ours = 0.0, floor = 0.0; // seconds
    bool ok = false;
};

inline BenchPaired bench_paired(int rounds, const std::function<double()>& ours, const std::function<double()>& floor) {
    std::vector<double> a, b;
    for (int i = 0; i < rounds; i++) {
        const double x = ours(), y = floor();
        if (x < 0 || y < 0) return BenchPaired{};
        a.push_back(x);
        b.push_back(y);
    }
    return BenchPaired{bench_median(a), bench_median(b), true};
}

// Reports `seconds` as the benchmark's one iteration (for benchmarks with manual time).
inline void bench_report(benchmark::State& state, double seconds, const std::string& label) {
    for (auto _ : state) state.SetIterationTime(seconds);
    state.SetLabel(label);
}

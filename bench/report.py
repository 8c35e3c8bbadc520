#!/usr/bin/env python3
"""Turns bench/run's measurements into the README's performance section.

  report.py [--raw DIR] --results FILE --report FILE [--chart FILE]

With --raw, the measurements of bench/run (DIR/host, and per configuration
DIR/<label>/ with Google Benchmark's JSON, hyperfine's JSON of each round and
GNU time's lines) are first gathered into the results file; without it, the results
file of an earlier run is read, so that the report can be drawn again.

The contestants of a corpus are whatever the benchmark JSON holds for it,
named BM_<contestant>/<corpus>[/<suffix>]; rates are the median aggregates
where the run has them, else the median of the repetitions.
"""
import argparse
import json
import math
import os
import shutil
import statistics
import subprocess
import tempfile
import textwrap

CORPORA = ["text", "mixed", "literal", "runs"]
# Known contestants in this order, any others after them by name.
ORDER = ["Decode", "DecodeOneThread", "DecodeExact", "ZlibInflate", "Lz4Decompress", "Memcpy"]
# The decoders whose speed the other contestants are compared with.
REFERENCES = ["Decode", "DecodeOneThread"]
LABELS = {"all": "all cores", "two": "2 cores"}
MIB = 1024 * 1024


def read_lines(path):
    with open(path) as f:
        return f.read().splitlines()


def read_number(path):
    """The number in a file that bench/run wrote, or None where it wrote none."""
    return int(read_lines(path)[0]) if os.path.exists(path) else None


def gather(raw):
    host = dict(line.split("=", 1) for line in read_lines(os.path.join(raw, "host")) if "=" in line)
    configurations = []
    for label in ["all", "two"]:
        d = os.path.join(raw, label)
        if not os.path.isdir(d):
            continue
        with open(os.path.join(d, "benchmark.json")) as f:
            benchmark = json.load(f)
        # hyperfine's rounds, one file each, as one result per command.
        process = {"results": []}
        rounds = sorted((n for n in os.listdir(d) if n.startswith("process-")),
                        key=lambda n: int(n[len("process-"):-len(".json")]))
        for name in rounds:
            with open(os.path.join(d, name)) as f:
                for result in json.load(f)["results"]:
                    known = [r for r in process["results"] if r["command"] == result["command"]]
                    if known:
                        known[0]["times"] += result["times"]
                    else:
                        process["results"].append({"command": result["command"], "times": result["times"]})
        memory = []
        memory_file = os.path.join(d, "memory.txt")
        for line in read_lines(memory_file) if os.path.exists(memory_file) else []:
            fields = line.split()
            # GNU time adds a line of its own when the command fails.
            if len(fields) == 2 and all(x.isdigit() for x in fields):
                memory.append({"max_rss_kib": int(fields[0]), "minor_faults": int(fields[1])})
        configurations.append({
            "label": label,
            "cores": int(read_lines(os.path.join(d, "cores"))[0]),
            "benchmark": benchmark,
            "process": process,
            "memory": memory,
            "input_bytes": read_number(os.path.join(d, "input_bytes")),
            "output_bytes": read_number(os.path.join(d, "output_bytes")),
        })
    return {"host": host, "configurations": configurations}


def contestant_key(name):
    return (ORDER.index(name), "") if name in ORDER else (len(ORDER), name)


def rates(benchmark):
    """{corpus: {contestant: (run name, MB/s, cv or None)}} of one Google Benchmark run."""
    medians, cvs, repetitions = {}, {}, {}
    for b in benchmark["benchmarks"]:
        if "bytes_per_second" not in b:
            continue
        run_name = b.get("run_name", b["name"])
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") == "median":
                medians[run_name] = b["bytes_per_second"]
            elif b.get("aggregate_name") == "cv":
                cvs[run_name] = b["bytes_per_second"]
        else:
            repetitions.setdefault(run_name, []).append(b["bytes_per_second"])
    for run_name, values in repetitions.items():
        medians.setdefault(run_name, statistics.median(values))
    table = {}
    for run_name, value in medians.items():
        parts = run_name.split("/")
        if len(parts) < 2 or not parts[0].startswith("BM_"):
            continue
        table.setdefault(parts[1], {})[parts[0][3:]] = (run_name, value / 1e6, cvs.get(run_name))
    return table


def corpus_facts(benchmark):
    facts = {}
    for key, value in benchmark.get("context", {}).items():
        if key.startswith("corpus/"):
            facts[key[len("corpus/"):]] = dict(item.split("=", 1) for item in value.split())
    return facts


def process_times(process):
    """{command name: [seconds]} from hyperfine's JSON."""
    return {r["command"]: r["times"] for r in process["results"]}


def ratio_text(value):
    if value is None:
        return "n/a"
    return f"{value:.3g}" if value < 0.1 else f"{value:.2f}"


def paragraph(out, text):
    out(textwrap.fill(text, width=80, break_long_words=False, break_on_hyphens=False))


def grouped(n):
    return f"{int(n):,}"


class Configuration:
    def __init__(self, c):
        self.label = LABELS.get(c["label"], c["label"])
        self.cores = c["cores"]
        self.rates = rates(c["benchmark"])
        self.context = c["benchmark"].get("context", {})
        self.times = process_times(c["process"])
        self.process = {k: statistics.median(v) for k, v in self.times.items()}
        self.memory = c["memory"]
        self.input_bytes = c["input_bytes"]
        self.output_bytes = c["output_bytes"]
        self.name = f"{self.cores} cores"

    def rate(self, corpus, contestant):
        entry = self.rates.get(corpus, {}).get(contestant)
        return entry[1] if entry else None

    def ratio(self, corpus, a, b):
        x, y = self.rate(corpus, a), self.rate(corpus, b)
        return x / y if x and y else None

    def process_ratio(self, a, b):
        x, y = self.process.get(a), self.process.get(b)
        return x / y if x and y else None

    def peak_rss_kib(self):
        return max((m["max_rss_kib"] for m in self.memory), default=None)

    def rss_limit_kib(self):
        # One worker thread per core at most.
        return (self.input_bytes + self.output_bytes) / 1024 + 4096 + 1024 * self.cores


def verdict(value, op, target):
    if value is None:
        return "not measured"
    met = value >= target if op == ">=" else value <= target
    # Three digits, so that a ratio just past its target does not print as the target.
    return f"{value:#.3g}, {'met' if met else 'missed'}"


def contestants_of(configurations, corpus):
    names = set()
    for c in configurations:
        names.update(c.rates.get(corpus, {}))
    return sorted(names, key=contestant_key)


def draw_chart(configurations, path, repetitions):
    if not shutil.which("gnuplot"):
        return "(no chart: gnuplot is missing)"
    with tempfile.TemporaryDirectory() as tmp:
        plots = []
        for k, c in enumerate(configurations):
            corpora = [x for x in CORPORA if x in c.rates]
            names = sorted({n for x in corpora for n in c.rates[x]}, key=contestant_key)
            if not corpora:
                continue
            data = os.path.join(tmp, f"{k}.dat")
            with open(data, "w") as f:
                f.write("corpus " + " ".join(names) + "\n")
                for x in corpora:
                    values = [c.rate(x, n) for n in names]
                    f.write(x + " " + " ".join("-" if v is None else f"{v:.1f}" for v in values) + "\n")
            plots.append(f'set title "{c.name}"\n'
                         f"set xrange [-0.5:{len(corpora) - 0.5}]\n"
                         f'plot for [i=2:{len(names) + 1}] "{data}" using i:xtic(1) title columnheader(i)\n')
        if not plots:
            return "(no chart: no benchmark results)"
        # One scale for all panels, so that their bars compare.
        highest = max(v[1] for c in configurations for x in c.rates.values() for v in x.values())
        top = 10 ** math.ceil(math.log10(max(highest, 100)))
        script = f"""set terminal svg size 1000,{430 * len(plots)} dynamic enhanced font "sans,12" background rgb "white"
set output "{path}"
set datafile missing "-"
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.9 border -1
set boxwidth 0.9
set logscale y
set yrange [10:{top}]
set ylabel "MB/s (log scale)"
set grid ytics
set key outside right top vertical
set multiplot layout {len(plots)},1 title "Decoding speed per corpus (MB/s of decoded output, median of {repetitions})"
{"".join(plots)}unset multiplot
"""
        os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
        subprocess.run(["gnuplot"], input=script, text=True, check=True)
    return f"![MB/s per corpus and contestant]({path})"


def report(results, chart):
    host = results["host"]
    configurations = [Configuration(c) for c in results["configurations"]]
    first = configurations[0]
    lines = []
    out = lines.append
    repetitions = host.get("repetitions", "?")
    l3 = [c["size"] for c in first.context.get("caches", []) if c.get("level") == 3]
    memory = f"{int(host['memory_kib']) / MIB:.0f} GiB" if host.get("memory_kib") else "unknown memory"
    mhz = first.context.get("mhz_per_cpu")
    loads = ", ".join(f"{c.name} {c.context['load_avg'][0]:.1f}" for c in configurations
                      if c.context.get("load_avg"))
    cpu = host.get("cpu") or "unknown CPU"
    if mhz and "GHz" not in cpu:
        cpu += f" at {mhz / 1000:.1f} GHz"
    out("## Performance")
    out("")
    paragraph(out, f"Measured by `bench/run` on {host.get('date', '?')}: {cpu}, {first.cores} cores"
              f"{f', {l3[0] // MIB} MiB L3' if l3 else ''}, {memory}, {host.get('kernel', '?')},"
              f" {host.get('compiler', '?')}, bench preset (-O2, native tuning"
              f" {host.get('native', '?')}), revision {host.get('revision', '?')}."
              f" Each configuration ({' and '.join(c.name for c in configurations)}"
              f"{', the latter under `taskset -c 0,1`' if len(configurations) > 1 else ''}) is one"
              f" run of `vortanix_bench` with {repetitions} repetitions of every benchmark in random"
              " interleaved order; rates are the medians, in MB/s (10^6 bytes of decoded output per"
              " second of wall-clock time), with the coefficient of variation of the repetitions."
              " Every contestant allocates its output inside the timed region and is checked once"
              " to reproduce the original bytes."
              + (f" Load average at the start: {loads}." if loads else ""))
    out("")
    out(draw_chart(configurations, chart, repetitions) if chart else "(no chart drawn)")
    out("")

    facts = corpus_facts(results["configurations"][0]["benchmark"])
    out("| Corpus | Size | Vortanix | Widths (distance/length) | zlib -6 | LZ4 |")
    out("|---|---:|---:|---:|---:|---:|")
    for corpus in CORPORA:
        f = facts.get(corpus)
        if not f:
            continue
        pct = 100 * int(f["packed"]) / int(f["size"])
        out(f"| `{corpus}` | {grouped(f['size'])} | {grouped(f['packed'])} ({pct:.1f} %) |"
            f" {f['distance_bits']}/{f['length_bits']} | {grouped(f['zlib6'])} | {grouped(f['lz4'])} |")

    for corpus in CORPORA:
        names = contestants_of(configurations, corpus)
        if not names:
            continue
        references = [r for r in REFERENCES if r in names]
        out("")
        out(f"### `{corpus}`")
        out("")
        header = "| Benchmark |"
        rule = "|---|"
        for c in configurations:
            header += f" MB/s, {c.name} |" + "".join(f" {r} / this |" for r in references)
            rule += "---:|" * (1 + len(references))
        out(header)
        out(rule)
        for name in names:
            run_name = next(c.rates[corpus][name][0] for c in configurations
                            if name in c.rates.get(corpus, {}))
            row = f"| `{run_name}` |"
            for c in configurations:
                entry = c.rates.get(corpus, {}).get(name)
                if entry:
                    cv = f" ±{100 * entry[2]:.0f} %" if entry[2] is not None else ""
                    row += f" {entry[1]:.1f}{cv} |"
                else:
                    row += " n/a |"
                row += "".join(f" {ratio_text(c.ratio(corpus, r, name))} |" for r in references)
            out(row)

    if any(c.process for c in configurations):
        out("")
        out("### Whole process on `mixed`")
        out("")
        mb = first.output_bytes / 1e6
        runs = len(next(iter(first.times.values()), []))
        paragraph(out, f"Wall time by hyperfine, without a shell: the median of {runs} runs, in rounds"
                  " of three runs of each command after one warm-up, the rounds alternating the"
                  f" configurations; each run writes the {mb:.1f} MB output to a regular file (warm"
                  " page cache):")
        out("")
        header, rule = "| Command |", "|---|"
        for c in configurations:
            header += f" ms, {c.name} | MB/s | vortanix-dec / this |"
            rule += "---:|---:|---:|"
        out(header)
        out(rule)
        shown = {"vortanix-dec": "vortanix-dec mixed.vtx out", "cp": "cp mixed.raw out",
                 "gzip -dc": "gzip -dc mixed.raw.gz > out"}
        for command in first.process:
            row = f"| `{shown.get(command, command)}` |"
            for c in configurations:
                seconds = c.process.get(command)
                if seconds is None:
                    row += " n/a | n/a | n/a |"
                    continue
                row += (f" {seconds * 1000:.1f} | {c.output_bytes / 1e6 / seconds:.0f} |"
                        f" {ratio_text(c.process_ratio('vortanix-dec', command))} |")
            out(row)
        out("")
        for c in configurations:
            peak = c.peak_rss_kib()
            if peak is None:
                out(f"Peak resident memory of `vortanix-dec` on {c.name}: not measured.")
                continue
            faults = statistics.median(m["minor_faults"] for m in c.memory)
            paragraph(out, f"Peak resident memory of `vortanix-dec` on {c.name}: {peak / 1024:.1f} MiB"
                      f" (the most of {len(c.memory)} runs, GNU time) against input + output ="
                      f" {(c.input_bytes + c.output_bytes) / MIB:.1f} MiB; {faults:.0f} minor page"
                      " faults.")
            out("")
        lines.pop()

    out("")
    out("### Targets")
    out("")
    out("| Target | " + " | ".join(c.name for c in configurations) + " |")
    out("|---|" + "---:|" * len(configurations))

    def row(text, value_of, op, target):
        out(f"| {text} | " + " | ".join(verdict(value_of(c), op, target) for c in configurations) + " |")

    for corpus, other, target in [("text", "Lz4Decompress", 1.0), ("mixed", "Lz4Decompress", 1.0),
                                  ("runs", "Lz4Decompress", 1.2), ("literal", "ZlibInflate", 0.5)]:
        row(f"`BM_Decode` ≥ {target} × `BM_{other}` on `{corpus}`",
            lambda c, x=corpus, o=other: c.ratio(x, "Decode", o), ">=", target)
    for corpus in ["text", "mixed"]:
        row(f"`BM_DecodeOneThread` ≥ 0.6 × `BM_Lz4Decompress` on `{corpus}`",
            lambda c, x=corpus: c.ratio(x, "DecodeOneThread", "Lz4Decompress"), ">=", 0.6)
    row("whole `vortanix-dec` on `mixed` ≤ 1.2 × `cp`",
        lambda c: c.process_ratio("vortanix-dec", "cp"), "<=", 1.2)
    row("whole `vortanix-dec` on `mixed` ≤ 0.25 × `gzip -dc`",
        lambda c: c.process_ratio("vortanix-dec", "gzip -dc"), "<=", 0.25)
    cells = []
    for c in configurations:
        peak = c.peak_rss_kib()
        if peak is None:
            cells.append("not measured")
        else:
            limit = c.rss_limit_kib()
            cells.append(f"{peak / 1024:.1f} of {limit / 1024:.1f} MiB, {'met' if peak <= limit else 'missed'}")
    out("| peak RSS ≤ input + output + 4 MiB + 1 MiB per worker thread (one per core) | "
        + " | ".join(cells) + " |")
    out("")
    out("Reproduce with `./bench/run` (`--native` for -march=native); raw results in")
    out("`build/bench/results.json`, this text in `build/bench/report.md`.")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--raw")
    parser.add_argument("--results", required=True)
    parser.add_argument("--report", required=True)
    parser.add_argument("--chart")
    args = parser.parse_args()
    if args.raw:
        results = gather(args.raw)
        with open(args.results, "w") as f:
            json.dump(results, f, indent=1)
    else:
        with open(args.results) as f:
            results = json.load(f)
    text = report(results, args.chart)
    with open(args.report, "w") as f:
        f.write(text)


if __name__ == "__main__":
    main()

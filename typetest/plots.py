"""The report's plots, with matplotlib, as PNG files."""
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

# Without a date or software stamp two runs give the same bytes.
_META = {"Software": None}


def _save(fig, path):
    fig.tight_layout()
    fig.savefig(path, dpi=100, metadata=_META)
    plt.close(fig)


def _reference_lines(ax, xs):
    ax.axhline(20, color="grey", ls="--", lw=1, label="±20 %")
    ax.axhline(-20, color="grey", ls="--", lw=1)
    env = [15 + 2 / h for h in xs]
    ax.plot(xs, env, color="tab:olive", ls=":", lw=1, label="±(15 + 2/H) %")
    ax.plot(xs, [-e for e in env], color="tab:olive", ls=":", lw=1)


def error_plot(path, title, curves, xs_ref, ylim=(-100, 60)):
    """curves: (label, rates, error %, band %) each."""
    fig, ax = plt.subplots(figsize=(8, 4.8))
    for (label, rates, errs, bands), style in zip(curves, ("-o", "--s", ":^", "-.v")):
        ax.plot(rates, errs, style, ms=3, label=label)
        ax.fill_between(rates, [e - b for e, b in zip(errs, bands)], [e + b for e, b in zip(errs, bands)], alpha=0.25)
    _reference_lines(ax, xs_ref)
    ax.set_xscale("log")
    ax.set_ylim(*ylim)
    ax.set_xlabel("set dose rate H (µSv/h)")
    ax.set_ylabel("relative error of the mean reading (%)")
    ax.set_title(title)
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    _save(fig, path)


def overload_plot(path, rates, fast, avg, counted, top, fold):
    floor = 1e-3  # a reading of 0.000 is drawn here, on the log axis
    fig, ax = plt.subplots(figsize=(8, 4.8))
    ax.plot(rates, rates, color="grey", lw=1, ls="--", label="ideal")
    ax.plot(rates, [max(v, floor) for v in fast], marker="o", ms=4, label="fast reading")
    ax.plot(rates, [max(v, floor) for v in avg], marker="s", ms=3, ls=":", label="average reading")
    zeros = [r for r, v in zip(rates, fast) if v <= 0]
    if zeros:
        ax.plot(zeros, [floor] * len(zeros), "x", color="black", ms=8, label="shows 0.000")
    ax.axhline(top, color="tab:red", lw=1, label=f"top of the effective range ({top:g})")
    if fold:
        ax.axvline(fold, color="tab:red", ls=":", lw=1.5, label=f"fold-back at {fold:.3g} µSv/h")
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_ylim(floor / 2, max(rates) * 2)
    ax.set_xlabel("set dose rate (µSv/h)")
    ax.set_ylabel("shown (µSv/h)")
    ax.set_title("Overload: what the meter shows in a field too strong")
    ax.grid(True, which="both", alpha=0.3)
    ax2 = ax.twinx()
    ax2.plot(rates, [100 * c for c in counted], color="tab:green", lw=1, alpha=0.7, label="pulses taken (%)")
    ax2.set_ylabel("pulses the input takes (%)", color="tab:green")
    ax2.set_ylim(0, 105)
    lines = ax.get_legend_handles_labels()
    lines2 = ax2.get_legend_handles_labels()
    ax.legend(lines[0] + lines2[0], lines[1] + lines2[1], fontsize=8, loc="lower left")
    _save(fig, path)


def cov_plot(path, rates, fast, avg):
    fig, ax = plt.subplots(figsize=(8, 4.8))
    for values, style, label in ((fast, "-o", "fast reading"), (avg, "--s", "average reading")):
        pts = [(r, v) for r, v in zip(rates, values) if v is not None]
        ax.plot([r for r, _ in pts], [v for _, v in pts], style, ms=3, label=label)
    low = [r for r in rates if r < 20]
    high = [r for r in rates if r >= 20]
    if low:
        ax.plot([min(low), 20], [15, 15], color="grey", ls="--", lw=1, label="15 % below 20 µSv/h")
    if high:
        ax.plot([20, max(high)], [5, 5], color="grey", ls=":", lw=1, label="5 % above")
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("set dose rate (µSv/h)")
    ax.set_ylabel("coefficient of variation of single readings (%)")
    ax.set_title("Statistical fluctuation")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    _save(fig, path)


def response_plot(path, title, series):
    """series: (label, times s since the step, readings relative to the settled value)."""
    fig, ax = plt.subplots(figsize=(8, 4.8))
    for label, t, v in series:
        ax.plot(t, v, lw=1, label=label)
    ax.axhspan(0.9, 1.1, color="grey", alpha=0.2, label="±10 % of settled")
    ax.set_xlim(-30, 300)
    ax.set_xlabel("seconds since the step")
    ax.set_ylabel("reading / its settled value")
    ax.set_title(title)
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=8)
    _save(fig, path)


def battery_plot(path, curves):
    """curves: (label, millivolts, percentages, colours)."""
    fig, ax = plt.subplots(figsize=(8, 4.2))
    names = {65535: "white", 64520: "orange"}
    for (label, mv, pct, colours), style in zip(curves, ("-", "--")):
        shown = sorted({names.get(c, str(c)) for c in colours})
        ax.step(mv, pct, style, where="post", lw=2 if style == "-" else 1.5,
                color="tab:orange" if shown == ["orange"] else "dimgrey",
                label=f"{label}: bar {', '.join(shown)}")
    ax.set_xlabel("battery voltage (mV)")
    ax.set_ylabel("battery meter (%)")
    ax.set_title("Battery gauge")
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=8)
    _save(fig, path)

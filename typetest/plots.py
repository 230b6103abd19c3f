"""The report's plots, with matplotlib, as PNG files."""
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

# Without a date or software stamp two runs give the same bytes.
_META = {"Software": None}


def _save(fig, path):
    """Writes the figure; returns the labels of its legends, what a reader
    is told is drawn."""
    labels = [t.get_text() for ax in fig.axes if ax.get_legend() for t in ax.get_legend().get_texts()]
    fig.tight_layout()
    fig.savefig(path, dpi=100, metadata=_META)
    plt.close(fig)
    return labels


def _reference_lines(ax, xs):
    ax.axhline(20, color="grey", ls="--", lw=1, label="±20 %")
    ax.axhline(-20, color="grey", ls="--", lw=1)
    env = [15 + 2 / h for h in xs]
    ax.plot(xs, env, color="tab:olive", ls=":", lw=1, label="±(15 + 2/H) %")
    ax.plot(xs, [-e for e in env], color="tab:olive", ls=":", lw=1)


def _rate(x):
    """A dose rate for a legend: 1,370 rather than 1.37e+03."""
    return f"{x:,.0f}" if x >= 100 else f"{x:.3g}"


# One colour a build, so that its curves read as one family.
BUILD_COLOURS = {"rev-a": ("tab:blue", "tab:cyan"), "rev-b": ("tab:red", "tab:orange")}
_STYLES = ("-o", "--s", ":^", "-.v", "-D", "--x")


def _points(rates, values, bands=None):
    """The points that have a value (a field that shows a word has none)."""
    keep = [i for i, v in enumerate(values) if v is not None]
    return ([rates[i] for i in keep], [values[i] for i in keep],
            [bands[i] for i in keep] if bands is not None else None)


def error_plot(path, title, curves, xs_ref, ylim=(-100, 60), tight=None, limits=()):
    """curves: (label, rates, error %, band %[, style]) each, style a dict
    of matplotlib's arguments (fmt among them). tight: (low, high, limit %)
    drawn as a further pair of lines. limits: (label, rate, colour) each, a
    range's end drawn as an upright line."""
    fig, ax = plt.subplots(figsize=(8, 4.8))
    for i, curve in enumerate(curves):
        label, rates, errs, bands = curve[:4]
        style = dict(curve[4]) if len(curve) > 4 else {}
        fmt = style.pop("fmt", _STYLES[i % len(_STYLES)])
        style.setdefault("ms", 3)
        x, y, b = _points(rates, errs, bands)
        line, = ax.plot(x, y, fmt, label=label, **style)
        ax.fill_between(x, [e - w for e, w in zip(y, b)], [e + w for e, w in zip(y, b)], alpha=0.2,
                        color=line.get_color())
    _reference_lines(ax, xs_ref)
    if tight:
        low, high, limit = tight
        ax.plot([low, high], [limit, limit], color="black", lw=0.8, ls="-.", label=f"±{limit:g} % from {low:g} to {high:g}")
        ax.plot([low, high], [-limit, -limit], color="black", lw=0.8, ls="-.")
    for label, rate, colour in limits:
        ax.axvline(rate, color=colour, ls=(0, (1, 3)), lw=1.5, label=label)
    ax.set_xscale("log")
    ax.set_ylim(*ylim)
    ax.set_xlabel("set dose rate H (µSv/h)")
    ax.set_ylabel("relative error of the mean reading (%)")
    ax.set_title(title)
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    return _save(fig, path)


def overload_plot(path, builds, top, fold, range_top, alarm=None, silent=None):
    """builds: (label, colours, rates, fast, avg, over fraction, counted) each;
    a fast reading that shows "OVER" in every cycle is drawn as a marker at
    the range's top. fold: where rev-a's fast reading falls below `top` for
    good; alarm: the first dose-rate alarm's level, and silent where rev-a's
    reading falls below it for good."""
    floor = 1e-3  # the display's last digit: a mean below it, mostly 0.000 shown, is drawn here
    fig, ax = plt.subplots(figsize=(8, 7))
    all_rates = sorted({r for b in builds for r in b[2]})
    ax.plot(all_rates, all_rates, color="grey", lw=1, ls="--", label="ideal")
    ax2 = ax.twinx()
    for label, (c1, c2), rates, fast, avg, over, counted in builds:
        shown = [(r, v) for r, v, o in zip(rates, fast, over) if v is not None and o < 1]
        ax.plot([r for r, _ in shown], [max(v, floor) for _, v in shown], marker="o", ms=4, color=c1,
                label=f"{label}: fast reading")
        shown = [(r, v) for r, v, o in zip(rates, avg, over) if v is not None and o < 1]
        ax.plot([r for r, _ in shown], [max(v, floor) for _, v in shown], marker="s", ms=3, ls=":", color=c2,
                label=f"{label}: average reading")
        zeros = [r for r, v, o in zip(rates, fast, over) if v is not None and v < floor and o < 1]
        if zeros:
            ax.plot(zeros, [floor] * len(zeros), "x", color=c1, ms=8,
                    label=f"{label}: shows 0.000 (mean below 0.001, drawn at 0.001)")
        overs = [r for r, o in zip(rates, over) if o >= 1]
        if overs:
            ax.plot(overs, [range_top] * len(overs), "^", color=c1, ms=8, mfc="none",
                    label=f"{label}: shows OVER (drawn at {range_top:g})")
        ax2.plot(rates, [100 * (c or 0) for c in counted], color=c2, lw=1, alpha=0.6,
                 label=f"{label}: pulses taken (%)")
    ax.axhline(top, color="tab:grey", lw=1, label=f"rev-a: top of its effective range, tested ({top:g})")
    if fold:
        ax.axvline(fold, color="tab:blue", ls=":", lw=1.5, label=f"rev-a: fold-back at {_rate(fold)} µSv/h")
    if alarm:
        ax.axhline(alarm, color="tab:purple", lw=1, ls="-.", label=f"first dose-rate alarm's level ({alarm:g})")
        if silent:
            ax.axvline(silent, color="tab:purple", ls=":", lw=1.5,
                       label=f"rev-a: below the alarm's level from {_rate(silent)} µSv/h")
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_ylim(floor / 2, max(all_rates) * 2)
    ax.set_xlabel("set dose rate (µSv/h)")
    ax.set_ylabel("shown (µSv/h)")
    ax.set_title("Overload: what the meter shows in a field too strong")
    ax.grid(True, which="both", alpha=0.3)
    ax2.set_ylabel("pulses the input takes (%)")
    ax2.set_ylim(0, 105)
    lines = ax.get_legend_handles_labels()
    lines2 = ax2.get_legend_handles_labels()
    # Below the axes: every corner inside them has a curve or a level in it.
    ax.legend(lines[0] + lines2[0], lines[1] + lines2[1], fontsize=7, ncol=2, loc="upper center",
              bbox_to_anchor=(0.5, -0.1))
    return _save(fig, path)


def cov_plot(path, builds):
    """builds: (label, colours, rates, fast, avg) each."""
    fig, ax = plt.subplots(figsize=(8, 4.8))
    rates = sorted({r for b in builds for r in b[2]})
    for label, (c1, c2), rs, fast, avg in builds:
        for values, style, colour, what in ((fast, "-o", c1, "fast reading"), (avg, "--s", c2, "average reading")):
            pts = [(r, v) for r, v in zip(rs, values) if v is not None]
            ax.plot([r for r, _ in pts], [v for _, v in pts], style, ms=3, color=colour, label=f"{label}: {what}")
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
    return _save(fig, path)


def response_plot(path, title, series):
    """series: (label, colour, times s since the step, readings relative to the settled value)."""
    fig, ax = plt.subplots(figsize=(8, 4.8))
    for (label, colour, t, v), ls in zip(series, ("-", "--", "-", "--")):
        ax.plot(t, v, lw=1, ls=ls, color=colour, label=label)
    ax.axhspan(0.9, 1.1, color="grey", alpha=0.2, label="±10 % of settled")
    ax.set_xlim(-30, 300)
    ax.set_xlabel("seconds since the step")
    ax.set_ylabel("reading / its settled value")
    ax.set_title(title)
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=8)
    return _save(fig, path)


def battery_plot(path, curves):
    """curves: (label, millivolts, percentages, colours) each, two a build
    (the builds drawn in turn, the second thinner and offset by half a per
    cent, so that both show where they agree)."""
    fig, ax = plt.subplots(figsize=(8, 4.2))
    names = {65535: "white", 64520: "orange"}
    for i, ((label, mv, pct, colours), style) in enumerate(zip(curves, ("-", "--", "-", "--"))):
        shown = sorted({names.get(c, str(c)) for c in colours})
        second = i >= 2
        ax.step(mv, [p + (0.5 if second else 0) for p in pct], style, where="post", lw=1 if second else 2.5,
                alpha=1 if second else 0.6,
                color=("tab:red" if second else "tab:orange") if shown == ["orange"] else ("black" if second else "darkgrey"),
                label=f"{label}: bar {', '.join(shown)}" + (" (drawn half a per cent up)" if second else ""))
    ax.set_xlabel("battery voltage (mV)")
    ax.set_ylabel("battery meter (%)")
    ax.set_title("Battery gauge")
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize=8)
    return _save(fig, path)


def bias_plot(path, curves, limit, low, high):
    """curves: (label, colour, rates, error %, band %) each: the mean
    reading's error with its 95 % band against ±limit % from low to high."""
    fig, ax = plt.subplots(figsize=(8, 4.8))
    for (label, colour, rates, errs, bands), fmt in zip(curves, ("-o", "--s", "-o", "--s")):
        x, y, b = _points(rates, errs, bands)
        ax.errorbar(x, y, yerr=b, fmt=fmt, ms=3, capsize=2, color=colour, label=label)
    ax.plot([low, high], [limit, limit], color="black", lw=1, ls="-.", label=f"±{limit:g} %")
    ax.plot([low, high], [-limit, -limit], color="black", lw=1, ls="-.")
    ax.axhline(0, color="grey", lw=0.5)
    ax.set_xscale("log")
    ax.set_xlabel("set dose rate (µSv/h)")
    ax.set_ylabel("error of the mean reading (%), 95 % band")
    ax.set_title("Bias at low rates")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize=8)
    return _save(fig, path)

"""The type test: how well the meter measures, from runs of orvane-sim."""

// Forced into the firmware's sources by the web build, which renames its
// `main` to `orvane_main` with a define: declared first with C linkage, the
// definition keeps it, as the virtual board calls it.
extern "C" int orvane_main(void);

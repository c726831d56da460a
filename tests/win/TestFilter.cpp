// Stands in for a filter library: one C entry point.
extern "C" int TestFilterAdd(int a, int b) { return a + b; }

// A tiny library for the tests of the dynamic-library layer: loaded at run
// time by file name, like the card library.

extern "C" __attribute__((visibility("default"))) int VexaTestAnswer(int x)
{
    return 2 * x + 1;
}

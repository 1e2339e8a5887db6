// A library that exports no registration entry point.

extern "C" __attribute__((visibility("default"))) int ExtensionTestNothingHere()
{
    return 0;
}

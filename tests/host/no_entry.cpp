// A shared library that is not a module: it exports something, but no IniProc.
extern "C" int NotAModule() { return 42; }

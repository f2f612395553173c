// The two questions a shell user may ask before anything starts: --help and --version.
#pragma once

// When the first word after the program's name is "--help" or "--version", prints the
// program's usage or version line (hostedProgram) on standard output and returns true: the caller
// then ends with code 0 without starting the system. Otherwise prints nothing and returns false;
// every word then goes to the program unchanged.
bool hostedAnswerHelpOrVersion(int argc, char** argv);

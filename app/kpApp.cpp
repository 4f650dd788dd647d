// The program's code library.
namespace kp::app {
const char *programName() { return "kp"; }
}

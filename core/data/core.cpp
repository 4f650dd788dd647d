// libkpCore.so
namespace kp::core {
// Returns a string literal, which the caller must not free.
const char *libraryName() { return "kpCore"; }
}

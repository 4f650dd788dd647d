// libkpCtrl.so
namespace kp::ctrl {
// Gives the library's name as a string with static lifetime.
const char *libraryName() { return "kpCtrl"; }
}

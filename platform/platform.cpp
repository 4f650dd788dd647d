// The platform layer library; its parts live in the sub-folders.
namespace kp::platform {
const char *layerName() { return "kpPlatform"; }
}

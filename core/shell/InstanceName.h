// The name of the program's single-instance lock: a GUID text followed by the product code. The
// update program includes it too, to wait until the program has ended.
#pragma once

inline constexpr char16_t kKpInstanceGuid[] = u"{04BCADA3-66EF-4a22-8FA0-6181FECC4F39}";
inline constexpr char16_t kKpProductCode[] = u"decoration";

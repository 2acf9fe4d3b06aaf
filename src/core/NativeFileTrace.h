#pragma once
// Where the native reader takes its single reals from, for a test that walks
// a file's stored reals (every reader's, without a list of fields).

#include <cstdint>
#include <functional>

namespace vexa {

// Called with the offset of every single float32 that any NativeReader
// takes (not the blocks of readFloats); nullptr: none.
void SetNativeFloatObserver(std::function<void(int64_t offset)> observer);

} // namespace vexa

#pragma once

namespace kivo {

// Hands the heap's free pages back to the system. After a burst of short-lived allocations
// (decoding, compiling the shader) the allocator keeps them otherwise, resident for good.
void returnFreeMemory();

}  // namespace kivo

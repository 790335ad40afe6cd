// Preloaded into a program under test (LD_PRELOAD) to make every
// allocation through operator new of at least NGRAM_FAIL_ALLOCATIONS_FROM
// bytes fail, as it would once the address space is used up: the program's
// new-handler is called, as the standard operator new does. Smaller ones,
// and every operator delete, go to malloc and free, so that the two always
// pair up. Nothing else reads the variable.
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

void* allocate(std::size_t size) {
  static const long long fail_from = [] {
    const char* const text = std::getenv("NGRAM_FAIL_ALLOCATIONS_FROM");
    return text == nullptr ? -1LL : std::atoll(text);
  }();
  if (size == 0) size = 1;
  for (;;) {
    if (fail_from < 0 || static_cast<long long>(size) < fail_from) {
      if (void* const memory = std::malloc(size)) return memory;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}

#include "log/hooks.h"

#include <atomic>

namespace kalder::detail {
namespace {

// Constant-initialised: loading the library runs no code for them.
std::atomic<ExternLogFn> g_textHook{nullptr};
std::atomic<ExternLogDataFn> g_dataHook{nullptr};

static_assert(std::atomic<ExternLogFn>::is_always_lock_free,
              "a hook read must never wait for a lock");
static_assert(std::atomic<ExternLogDataFn>::is_always_lock_free,
              "a hook read must never wait for a lock");

}  // namespace

ExternLogFn TextHook() noexcept { return g_textHook.load(std::memory_order_acquire); }

ExternLogDataFn DataHook() noexcept { return g_dataHook.load(std::memory_order_acquire); }

void SetHooks(ExternLogFn textFn, ExternLogDataFn dataFn) noexcept {
  // Two stores: a call in another thread may see the new text hook with the old
  // data hook for an instant. Each pointer on its own is always whole.
  g_textHook.store(textFn, std::memory_order_release);
  g_dataHook.store(dataFn, std::memory_order_release);
}

}  // namespace kalder::detail

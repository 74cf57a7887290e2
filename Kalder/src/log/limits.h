// The sizes of one status line, which hang together: a message fills at most the
// message buffer, a serial block is cut into messages that fit it, and the
// debugger receives at most its own buffer of UTF-16 units.
#ifndef KALDER_LOG_LIMITS_H
#define KALDER_LOG_LIMITS_H

#include <cstddef>

#include "platform/debug_console.h"

namespace kalder::detail {

// A message buffer's size, terminator included: a message holds at most 2999
// characters.
inline constexpr std::size_t kMessageCapacity = 3000;
inline constexpr std::size_t kMessageMaxLength = kMessageCapacity - 1;

// "<COM1>" and "<COM2>".
inline constexpr std::size_t kPortTagLength = 6;
// The text form's marker after the tag.
inline constexpr std::size_t kTextMarkerLength = sizeof "<ASCII>" - 1;

// Bytes one message holds in each form, so that it stays within the message:
//     hex:  tag + 3 per byte + newline           -> 997 bytes, 2998 characters
//     text: tag + "<ASCII>" + bytes + newline    -> 2985 bytes, 2999 characters
inline constexpr std::size_t kHexBytesPerMessage = (kMessageMaxLength - kPortTagLength - 1) / 3;
inline constexpr std::size_t kTextBytesPerMessage =
    kMessageMaxLength - kPortTagLength - kTextMarkerLength - 1;

static_assert(kHexBytesPerMessage == 997 && kPortTagLength + 3 * kHexBytesPerMessage + 1 == 2998);
static_assert(kTextBytesPerMessage == 2985);
// The debugger's buffer is the message buffer's size: a message alone always
// reaches it whole; its line prefix is what a cut takes off.
static_assert(platform::kDebuggerBufferUnits == kMessageCapacity);
static_assert(platform::kDebuggerLineUnits == kMessageMaxLength);

}  // namespace kalder::detail

#endif

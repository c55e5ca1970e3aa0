#pragma once

#include <string>
#include <string_view>

namespace sprout::engine {

// Replaces the file at path with bytes so that a crash at any moment leaves either the old file or
// the new one, never a mix: the bytes go to a temporary file in the same folder, are flushed to
// disk, and the temporary file is renamed over the old one. On failure the old file stays, the
// temporary file is removed and error says why.
//
// `durable` false skips both flushes: the replacement is still all-or-nothing for a crashed
// process, and the file is noted for the flush before the record that claims it
// (WrittenFiles::FlushNoted).
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error, bool durable = true);

// Removes, below folder, the temporary files that writes cut short by a kill left behind (the
// "<name>.tmpXXXXXX" form above). Only for a start, before anything writes there. Returns how
// many were removed; never throws.
size_t RemoveAtomicWriteLeftovers(const std::string& folder);

}  // namespace sprout::engine

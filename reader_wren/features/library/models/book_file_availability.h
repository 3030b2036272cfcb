#pragma once

namespace wren {

// Where a book's file is: in the library's books folder (localReady), only in
// the cloud backup (cloudOnly: the books sync state holds the hash of a cloud
// copy), or nowhere (missing).
enum class BookFileAvailability { localReady, cloudOnly, missing };

} // namespace wren

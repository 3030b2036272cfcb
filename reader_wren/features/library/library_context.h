#pragma once

#include "platform/clock.h"
#include "platform/data_folders.h"

#include <QString>

namespace wren {

class BooksStorage;
class HighlightRepository;
class PdfEngine;
class PdfCjkFontManager;
class ReadingStatsRepository;
class UserActivityRepository;

// The services and folders the library works with, handed in so tests can use
// their own. The repositories of the reading statistics and the activity log are
// optional: without them a title change does not reach the reading sessions
// and imports record no activity.
struct LibraryContext
{
    BooksStorage &storage;
    HighlightRepository &highlights;
    PdfEngine &pdfEngine;
    PdfCjkFontManager &pdfFonts;
    morvik::Clock &clock;
    // The data folder ("WrenBook"), holding "books" and "covers".
    QString dataDirectory;
    // Temporary copies made for imports live in folders.temp().
    morvik::DataFolders folders;
    ReadingStatsRepository *stats = nullptr;
    UserActivityRepository *activities = nullptr;
};

} // namespace wren

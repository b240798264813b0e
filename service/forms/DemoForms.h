#pragma once

// The demonstration the forms service starts with: a table of books with Chinese titles and a lookup
// table of their categories, an empty table of readers' notes with a binary sketch, with their data
// dictionaries; a form page showing the books in a data grid
// whose title and author are edited in place ("format/release/format1/books.htm", control format
// "F_BOOKS"); and a record form of one book with an edit, a category list, a date, a check box, its cover
// and its introduction as rich text ("format/release/format1/book.htm", control format "F_BOOK").

#include <string>
#include <vector>

#include "service/forms/FormTables.h"
#include "service/forms/FormsDatabase.h"

namespace formsservice
{
inline constexpr const char *kDemoFormatID = "F_BOOKS";
inline constexpr const char *kDemoPage = "format/release/format1/books.htm";
inline constexpr const char *kRecordFormatID = "F_BOOK";
inline constexpr const char *kRecordPage = "format/release/format1/book.htm";
inline constexpr int kDemoRowCount = 24;

std::vector<TableDefinition> DemoTables();
// Creates the demonstration table and its rows when the table is missing; false with the reason on failure.
bool PrepareDemoDatabase(FormsDatabase &database, std::string &error);
// Writes the form page, its control format, the dictionary and the grid's icons below the folder
// (the application folder's root); false with the reason on failure.
bool WriteDemoFiles(const std::string &folder, std::string &error);
} // namespace formsservice

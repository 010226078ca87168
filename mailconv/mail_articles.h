// The messages of one mail file as rnews articles.
//
// Each article is written whole through BatchAppender: the count line with
// its byte count (each line's length plus one, as if lines ended in LF
// alone) in ten digits with leading zeros, then its lines in CR LF. A mail
// file may hold any number of messages. Most lines need no look of their
// own: runs of lines that come back unchanged and cannot end a header or
// begin a boundary are copied as they stand (ReadMailLine::NextRun).
//
// Splitting (lines as NextMailLine returns them, at most 1024 bytes):
//  1. The first article takes every line up to and including the first line
//     that begins with "From "; a file without one is a single article of
//     all its lines, followed by two empty lines, and nothing more is done.
//  2. Header block: lines up to an empty line (not written) or the end. A
//     line that begins with "Newsgroups: " is written as the newsgroups
//     text built so far for the article (at first "Newsgroups: "), the
//     group, a comma and the rest of the line, which becomes the built text
//     for the next such line (a built text of more than 1024 bytes is not
//     carried on: the line is then written from "Newsgroups: " afresh);
//     without such a line "Newsgroups: " and the group follow the last
//     header line.
//  3. Body: lines are written two lines late through a ring of three, so
//     every body starts with two empty lines. A line that begins with
//     "From " directly followed by one that begins with "Received: " or
//     "Path: " is a message boundary: those two lines stay unwritten and
//     open the next article, which goes on with its header block (2).
//  4. At the end of the file the two lines still in the ring are written.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "mailconv/batch_appender.h"
#include "mailconv/next_mail_line.h"

namespace tarvo {

// Writes the articles of the mail file behind lines (initialised) to out and
// returns how many were written. after_article, when given, runs after each
// complete article (a point at which the caller may give up).
uint64_t WriteMailArticles(NextMailLine& lines, std::string_view group, BatchAppender& out,
                           const std::function<void()>& after_article = {});

}  // namespace tarvo

#pragma once

#include "exports/steps.h"
#include "source_db/database.h"

namespace tally {

// Texts of the database met while a run reads that the file cannot have as
// they are stored: each is a problem of the run that names the table, the
// column and the key of the row that holds it.
//  - Texts whose bytes are not UTF-8 (see db::Connection::non_utf8_texts), with their
//    bytes and what the file has of them ("customerdetail.cname of ccode 7,
//    addcode 1 is not UTF-8: its bytes 42 61 64 80 were read as "Bad€""),
//    each byte that is not UTF-8 read as Windows-1252. Two texts that differ
//    in such bytes alone stay apart.
//  - Texts that hold a character XML cannot carry, which the file has
//    without it (db::Connection::unwritable_texts): "customerdetail.cname
//    of ccode 7, addcode 1 holds a character that XML cannot carry (U+0007);
//    the file has the text without it".
//
// Forgets what was met on the connection before the run.
void ForgetNotedTexts(db::Connection& c);
// Reports what the run met, after its last read.
void ReportTextProblems(db::Connection& c, StepWriter& w);

}  // namespace tally

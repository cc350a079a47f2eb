// Title Case for texts that come from outside the application (service messages, game names,
// error texts), so that they read like the application's own Vietnamese texts.
#pragma once

#include <QString>

// Upper-cases the first lower-case letter of every word: at the start of the text or after a
// blank, "(", a double quote, "“" or "«"; a letter followed by an upper-case letter (brand names
// in mixed case) and runs of non-blank characters holding "://" (addresses) keep their form. The
// upper-case form is the full mapping, so it may be longer than the letter.
QString titleCase(const QString& text);

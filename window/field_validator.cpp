/*
 * Refuses a text at its first unencodable character and records that character, so an
 * inputRejected handler can name it.
 */
#include "window/field_validator.h"

#include "textfiles/codepage.h"

namespace quendrova {

QValidator::State Windows1252Validator::validate(QString& input, int&) const {
  for (const QChar c : input) {
    if (!encodeWindows1252Char(c.unicode())) {
      lastRefused_ = c.unicode();
      return Invalid;
    }
  }
  return Acceptable;
}

}  // namespace quendrova

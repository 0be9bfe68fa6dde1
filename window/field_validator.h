#pragma once
// Keeps out of the name and value fields what a material file cannot hold.
#include <QValidator>

namespace quendrova {

// Accepts a text when Windows-1252 can hold every character of it.
class Windows1252Validator : public QValidator {
  Q_OBJECT
 public:
  using QValidator::QValidator;
  State validate(QString& input, int& position) const override;
  // The character that made the last refused text fail.
  char16_t lastRefused() const { return lastRefused_; }

 private:
  mutable char16_t lastRefused_ = 0;
};

}  // namespace quendrova

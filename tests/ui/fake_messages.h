// A message sink that records what a window showed instead of opening modal boxes.
#pragma once

#include "ui/message_sink.h"

#include <QList>
#include <QPair>
#include <QStringList>

namespace quillon::testing {

class FakeMessages final : public MessageSink {
public:
    QList<QPair<int, QString>> errors; // codes and arguments shown
    QStringList systemErrors;          // system texts shown

    void showError(int code, const QString& argument) override {
        errors.push_back({code, argument});
    }
    void showSystemError(const QString& text) override { systemErrors.push_back(text); }
};

} // namespace quillon::testing

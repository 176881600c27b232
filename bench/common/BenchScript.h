#pragma once

#include <QByteArray>
#include <QString>

// Writes a shell script the benchmark starts, executable by its owner. False when it cannot.
bool WriteBenchScript(const QString& path, const QByteArray& text);

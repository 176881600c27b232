#pragma once

#include "toolkit/base/Exception.h"

#include <QString>

// A table file that cannot be opened or read. The message says what is wrong; the file it concerns
// travels beside it, so a caller that shows the message can name the file in its own words.
class TableFileError : public Exception
{
public:
    TableFileError(QString fileName, QString message)
        : Exception(std::move(message)), m_fileName(std::move(fileName))
    {}

    const QString& fileName() const noexcept { return m_fileName; }

private:
    QString m_fileName;
};

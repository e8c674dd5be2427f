/*
 * Helpers for cloud engine tests: they build inputs, run a generation task to its end and hand the
 * outcome back as plain values. errorOf turns an expected exception into an optional, while
 * rowValue, rowKeys and textOf flatten a GenerationResult so that one EXPECT_EQ can compare it.
 * Absent data comes back as a marker string or an empty list, so the comparison reports it and no
 * null is dereferenced.
 */
#pragma once

#include "model/RunRecords.h"
#include "support/Await.h"

#include <QString>
#include <exception>
#include <gtest/gtest.h>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qv::test {

inline InputAttachment attachment(InputAttachmentKind kind, QString filename, QString mimeType, QByteArray bytes,
    std::optional<QString> extractedText = std::nullopt)
{
    InputAttachment a;
    a.kind = kind;
    a.filename = std::move(filename);
    a.mimeType = std::move(mimeType);
    a.bytes = std::move(bytes);
    a.extractedText = std::move(extractedText);
    return a;
}

// The error of type E that `task` ends with; a test failure when it succeeds
// or fails otherwise.
template <class E, class T> std::optional<E> errorOf(QCoro::Task<T> task)
{
    // The handler for E has to come first: E may itself derive from std::exception, and the
    // general handler would then take it.
    try {
        await(std::move(task));
    } catch (const E &error) {
        return error;
    } catch (const std::exception &error) {
        ADD_FAILURE() << "failed with another error: " << error.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "succeeded where an error was expected";
    return std::nullopt;
}

// A key must never reach anything a user or a log can see.
inline void expectKeyHidden(const GenerationResult &result, const QString &key)
{
    if (!result.debugInfo)
        return;
    EXPECT_FALSE(result.debugInfo->requestText.contains(key));
    EXPECT_FALSE(result.debugInfo->responseText.contains(key));
    for (const DebugInfoRow &row : result.debugInfo->infoRows)
        EXPECT_FALSE(row.value.contains(key)) << row.key.toStdString();
}

inline QString rowValue(const GenerationResult &result, const QString &key)
{
    // value_or returns a copy. Naming its member infoRows directly in the loop head keeps that
    // copy alive until the loop ends.
    for (const DebugInfoRow &row : result.debugInfo.value_or(GenerationDebugInfo {}).infoRows) {
        if (row.key == key)
            return row.value;
    }
    return QStringLiteral("<missing>");
}

inline QStringList rowKeys(const GenerationResult &result)
{
    QStringList keys;
    for (const DebugInfoRow &row : result.debugInfo.value_or(GenerationDebugInfo {}).infoRows)
        keys.append(row.key);
    return keys;
}

inline QString textOf(const GenerationResult &result)
{
    const ResultPayload::Text *text = result.payload.asText();
    return text ? text->text : QStringLiteral("<not text>");
}

} // namespace qv::test

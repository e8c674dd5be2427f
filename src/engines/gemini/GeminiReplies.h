#pragma once

#include "engines/cloud/CloudHttp.h"
#include "model/ActionEnums.h"
#include "model/JsonRead.h"
#include "model/RunRecords.h"

#include <QList>
#include <QString>
#include <optional>

// Request body and reply reading of the Gemini client, free of I/O.
namespace qv::gemini {

cloud::HeaderList authHeaders(const QString &key);

// The trimmed model (default when blank) without one leading "models/".
QString normalizedModel(const QString &model);
// "/v1beta/models/<model>:generateContent", the model percent-encoded ("/" included).
QString generatePath(const QString &model);

// The text part and one inline part per attachment.
Json makeParts(const QString &prompt, const QList<InputAttachment> &attachments, OutputFormat format);
Json generateContentBody(const QString &prompt, const QList<InputAttachment> &attachments, OutputFormat format);

// The result of a reply, or GeminiServiceError.
GenerationResult generateContentResult(const QString &model, const cloud::HttpReply &reply);

} // namespace qv::gemini

/*
 * Maps three enums to and from fixed lowercase names, and hashes attachments and result payloads.
 * Both directions of a mapping use one array indexed by the enumerator's value, so a name from
 * storedName parses back to the same case. The qHash overloads take in the fields that the
 * defaulted equality operators compare.
 */
#include "model/RunRecords.h"

#include <array>

namespace qv {
namespace {

template <class E, std::size_t N>
std::optional<E> parseCaseName(const std::array<const char *, N> &names, const QString &name)
{
    // The position of the match becomes the enumerator: "pdf" at index 1 gives
    // InputAttachmentKind::pdf. The match is exact, so "PDF" or an empty name gives nullopt.
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

// Names in declaration order.
constexpr std::array<const char *, 3> kAttachmentKinds { "image", "pdf", "svg" };
constexpr std::array<const char *, 3> kHomePhases { "input", "processing", "output" };
constexpr std::array<const char *, 3> kAppScreens { "home", "actions", "settings" };

} // namespace

QString storedName(InputAttachmentKind kind)
{
    return QString::fromLatin1(kAttachmentKinds[static_cast<std::size_t>(kind)]);
}

std::optional<InputAttachmentKind> parseInputAttachmentKind(const QString &name)
{
    return parseCaseName<InputAttachmentKind>(kAttachmentKinds, name);
}

QString storedName(HomePhase phase) { return QString::fromLatin1(kHomePhases[static_cast<std::size_t>(phase)]); }

std::optional<HomePhase> parseHomePhase(const QString &name) { return parseCaseName<HomePhase>(kHomePhases, name); }

QString storedName(AppScreen screen) { return QString::fromLatin1(kAppScreens[static_cast<std::size_t>(screen)]); }

std::optional<AppScreen> parseAppScreen(const QString &name) { return parseCaseName<AppScreen>(kAppScreens, name); }

bool PreparedRunInput::hasContent() const { return !userText.trimmed().isEmpty() || !attachments.isEmpty(); }

size_t qHash(const InputAttachment &attachment, size_t seed) noexcept
{
    // has_value() goes in beside the text because an absent text and an empty one compare unequal.
    return qHashMulti(seed, attachment.id, static_cast<int>(attachment.kind), attachment.filename, attachment.mimeType,
        attachment.bytes, attachment.extractedText.has_value(), attachment.extractedText.value_or(QString()));
}

size_t qHash(const ResultPayload &payload, size_t seed) noexcept
{
    // The alternative's index goes in first, so a text and an image with equal bytes start from
    // different seeds.
    seed = qHashMulti(seed, static_cast<int>(payload.value.index()));
    if (const auto *text = payload.asText())
        return qHashMulti(seed, text->text);
    if (const auto *image = payload.asImagePNG())
        return qHashMulti(seed, image->data);
    const auto *pdf = payload.asPDFFile();
    return qHashMulti(seed, pdf->url, pdf->previewText);
}

} // namespace qv

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>

namespace qv::test {

// Seeded random inputs for the fuzz tests: mutations of valid samples (byte
// flips, cuts, inserted JSON fragments, deep nesting, huge numbers, invalid
// UTF-8, control characters) and plain noise. The same seed gives the same
// cases, so a failure reproduces; print `hex()` of the case in the trace.
class Fuzzer
{
public:
    using Json = nlohmann::ordered_json;

    explicit Fuzzer(std::uint32_t seed)
        : m_random(seed)
    {
    }

    std::mt19937 &engine() { return m_random; }
    // 0 .. n-1 (n > 0).
    std::size_t below(std::size_t n);
    bool oneIn(std::size_t n) { return below(n) == 0; }
    template <class T> const T &pick(const QList<T> &items)
    {
        return items.at(qsizetype(below(std::size_t(items.size()))));
    }

    // Uniform random bytes, 0 .. maxSize of them.
    QByteArray noise(int maxSize);
    // One to four byte-level mutations of `sample`.
    QByteArray mutate(QByteArray sample);
    // `sample` with one to three changes to its tree: a node replaced by a
    // random value or by a string found elsewhere in it, a member removed or
    // added, an element removed or duplicated.
    Json mutateJson(Json sample);
    // A random JSON value, nested at most `depth` levels.
    Json value(int depth = 3);
    // One case from JSON samples: a tree mutation, a byte mutation, both, or noise.
    QByteArray jsonCase(const QList<QByteArray> &samples);

    // Text made of awkward pieces: blanks of every kind, line breaks, control
    // characters, NUL, lone surrogates, combining marks, emoji, quotes, digits.
    QString text(int maxPieces);
    // `depth` opening brackets, then as many closing ones when `closed`.
    static QByteArray nested(int depth, bool closed = true, char open = '[', char close = ']');
    // Hex of the first bytes, for a SCOPED_TRACE that identifies a case.
    static std::string hex(const QByteArray &bytes, int limit = 160);

private:
    QByteArray fragment();
    std::string stringFrom(const Json &sample);

    std::mt19937 m_random;
};

} // namespace qv::test

/*
 * Keeps typed values in a hash: the setters store through write(), and the typed getters look up
 * through find() and give nothing when the stored type differs. Only boolValue() converts, so a
 * string "yes" reads as true there.
 */
#pragma once

#include "platform/settings/DefaultsValue.h"
#include "platform/settings/UserDefaults.h"

#include <QHash>

namespace qv {

// In-memory defaults for tests and previews: nothing reaches the disk.
// writeCount() tells a test whether an operation wrote at all.
class MemoryDefaults final : public UserDefaults
{
public:
    std::optional<QByteArray> data(const QString &key) const override { return valueOfType<QByteArray>(find(key)); }
    void setData(const QString &key, const QByteArray &value) override { write(key, value); }

    bool boolValue(const QString &key) const override
    {
        const DefaultsValue *value = find(key);
        return value && booleanReading(*value);
    }
    void setBool(const QString &key, bool value) override { write(key, value); }

    std::optional<QString> string(const QString &key) const override { return valueOfType<QString>(find(key)); }
    void setString(const QString &key, const QString &value) override { write(key, value); }

    bool contains(const QString &key) const override { return m_values.contains(key); }
    void remove(const QString &key) override
    {
        m_values.remove(key);
        // Counts even when the key was absent, so a removal that changes nothing still shows as a
        // write.
        ++m_writeCount;
    }
    void reload() override { }

    int writeCount() const { return m_writeCount; }
    QList<QString> keys() const { return m_values.keys(); }

private:
    const DefaultsValue *find(const QString &key) const
    {
        // The pointer goes into the hash and holds only until its next change; the getters copy
        // from it at once.
        const auto found = m_values.constFind(key);
        return found == m_values.cend() ? nullptr : &*found;
    }
    void write(const QString &key, DefaultsValue value)
    {
        m_values.insert(key, std::move(value));
        // Storing an equal value again counts too.
        ++m_writeCount;
    }

    QHash<QString, DefaultsValue> m_values;
    int m_writeCount = 0;
};

} // namespace qv

/*
 * Stands in for a real keychain by keeping items in a hash keyed by service and account. Each of
 * the four overridden operations first records itself, then looks for a scripted status, and
 * touches the items only when there is none. The setup and inspection helpers reach the items
 * directly, so they neither appear in the call list nor use up a scripted status.
 */
#pragma once

#include "platform/secrets/Keychain.h"

#include <QHash>
#include <QList>
#include <deque>
#include <utility>

namespace qv {

// An in-memory keychain for tests: items live in a map, each operation can be
// scripted to answer a status instead, and every call is recorded (operation
// and account only, never the bytes).
class MemoryKeychain final : public Keychain
{
public:
    enum class Operation { copyMatching, updateItem, addItem, deleteItem };
    struct Call
    {
        // Which item operation.
        Operation operation;
        // The service it named.
        QString service;
        // The account it named.
        QString account;
        bool operator==(const Call &) const = default;
    };

    KeychainLookup copyMatching(const QString &service, const QString &account) override
    {
        // Recorded before the script is consulted, so a call that is answered with a scripted
        // failure still shows up in calls().
        m_calls.append({ Operation::copyMatching, service, account });
        if (auto status = scripted(Operation::copyMatching))
            return { *status, std::nullopt };
        const auto found = m_items.constFind({ service, account });
        if (found == m_items.cend())
            return { KeychainStatus::itemNotFound, std::nullopt };
        return { KeychainStatus::success, *found };
    }

    qint32 updateItem(const QString &service, const QString &account, const QByteArray &data) override
    {
        m_calls.append({ Operation::updateItem, service, account });
        if (auto status = scripted(Operation::updateItem))
            return *status;
        const auto found = m_items.find({ service, account });
        if (found == m_items.end())
            return KeychainStatus::itemNotFound;
        *found = data;
        return KeychainStatus::success;
    }

    qint32 addItem(const QString &service, const QString &account, const QByteArray &data) override
    {
        m_calls.append({ Operation::addItem, service, account });
        if (auto status = scripted(Operation::addItem))
            return *status;
        // Checked first because insert() would silently replace the bytes of an existing key.
        if (m_items.contains({ service, account }))
            return KeychainStatus::duplicateItem;
        m_items.insert({ service, account }, data);
        return KeychainStatus::success;
    }

    qint32 deleteItem(const QString &service, const QString &account) override
    {
        m_calls.append({ Operation::deleteItem, service, account });
        if (auto status = scripted(Operation::deleteItem))
            return *status;
        // Deleting the same item twice gives success, then itemNotFound.
        return m_items.remove({ service, account }) > 0 ? KeychainStatus::success : KeychainStatus::itemNotFound;
    }

    // The next call of `operation` answers `status` and changes nothing.
    void scriptStatus(Operation operation, qint32 status) { m_script.push_back({ operation, status }); }
    // Creates or overwrites, with no duplicateItem or itemNotFound answer.
    void setItem(const QString &service, const QString &account, const QByteArray &data)
    {
        m_items.insert({ service, account }, data);
    }
    // An item holding empty bytes still gives a value; nullopt means there is no such item.
    std::optional<QByteArray> item(const QString &service, const QString &account) const
    {
        const auto found = m_items.constFind({ service, account });
        return found == m_items.cend() ? std::nullopt : std::optional<QByteArray>(*found);
    }
    qsizetype itemCount() const { return m_items.size(); }
    // A reference to the live list: later operations add to it and clearCalls() empties it.
    const QList<Call> &calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }

private:
    // Takes the oldest entry for this operation and leaves the others queued. With addItem -25299,
    // copyMatching -25308 and addItem -128 scripted, two addItem calls get -25299 and then -128,
    // while the copyMatching entry waits.
    std::optional<qint32> scripted(Operation operation)
    {
        for (auto it = m_script.begin(); it != m_script.end(); ++it) {
            if (it->first == operation) {
                // Read before erase(), which invalidates the iterator.
                const qint32 status = it->second;
                m_script.erase(it);
                return status;
            }
        }
        return std::nullopt;
    }

    QHash<std::pair<QString, QString>, QByteArray> m_items;
    std::deque<std::pair<Operation, qint32>> m_script;
    QList<Call> m_calls;
};

} // namespace qv

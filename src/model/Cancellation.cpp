/*
 * Shares one cancelled flag and a table of callbacks between a source and its tokens through a
 * shared pointer, so the state outlives whichever side goes first. Work registers with onCancel or
 * polls the flag, and cancel() sets it and runs what is registered. The state has no lock, so use
 * it from one thread.
 */
#include "model/Cancellation.h"

#include "model/Error.h"

#include <map>

namespace qv {

struct CancellationToken::State
{
    bool cancelled = false;
    int nextID = 1;
    std::map<int, std::function<void()>> callbacks;
};

CancellationToken::CancellationToken(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

bool CancellationToken::isCancelled() const { return m_state && m_state->cancelled; }

int CancellationToken::onCancel(std::function<void()> callback) const
{
    if (!m_state)
        return 0;
    if (m_state->cancelled) {
        callback();
        return 0;
    }
    // Ids start at 1 because 0 means nothing was registered; the map therefore runs callbacks in
    // registration order.
    const int id = m_state->nextID++;
    m_state->callbacks.emplace(id, std::move(callback));
    return id;
}

void CancellationToken::removeCallback(int id) const
{
    if (m_state && id != 0)
        m_state->callbacks.erase(id);
}

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

CancellationSource::CancellationSource()
    : m_state(std::make_shared<CancellationToken::State>())
{
}

CancellationToken CancellationSource::token() const { return CancellationToken(m_state); }

void CancellationSource::cancel()
{
    if (m_state->cancelled)
        return;
    // Set before the callbacks run: a nested cancel() then returns at once, and a nested
    // onCancel() runs its callback directly.
    m_state->cancelled = true;
    // Callbacks may drop other registrations: take them out first.
    auto callbacks = std::move(m_state->callbacks);
    m_state->callbacks.clear();
    for (auto &[id, callback] : callbacks)
        callback();
}

bool CancellationSource::isCancelled() const { return m_state->cancelled; }

CancellationRegistration::CancellationRegistration(const CancellationToken &token, std::function<void()> callback)
    : m_token(token)
    , m_id(token.onCancel(std::move(callback)))
{
}

CancellationRegistration::~CancellationRegistration() { m_token.removeCallback(m_id); }

} // namespace qv

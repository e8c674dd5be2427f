#pragma once

#include <functional>
#include <memory>

namespace qv {

// Cooperative cancellation shared between a caller and the async work it
// started. A default token is never cancelled. Work that owns something
// abortable (a network reply) registers a callback and aborts it there.
class CancellationToken
{
public:
    CancellationToken() = default;

    bool isCancelled() const;
    // Runs `callback` once on cancel, at once if already cancelled.
    // Returns an id for removeCallback (0 when it ran at once or can never run).
    int onCancel(std::function<void()> callback) const;
    void removeCallback(int id) const;
    // Throws CancellationError when cancelled.
    void throwIfCancelled() const;

private:
    friend class CancellationSource;
    struct State;
    explicit CancellationToken(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

class CancellationSource
{
public:
    CancellationSource();
    CancellationToken token() const;
    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<CancellationToken::State> m_state;
};

// Removes its callback when it goes out of scope.
class CancellationRegistration
{
public:
    CancellationRegistration(const CancellationToken &token, std::function<void()> callback);
    ~CancellationRegistration();
    CancellationRegistration(const CancellationRegistration &) = delete;
    CancellationRegistration &operator=(const CancellationRegistration &) = delete;

private:
    CancellationToken m_token;
    int m_id = 0;
};

} // namespace qv

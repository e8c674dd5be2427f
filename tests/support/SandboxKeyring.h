#pragma once

// The private keyring of scripts/sandbox.sh's session, driven over D-Bus as
// the desktop would: locked, unlocked again, and its prompter given a display.

#include <QProcess>
#include <QString>
#include <gio/gio.h>

namespace qv::test {

// The sandbox's keyring (scripts/sandbox.sh unlocks it with this password).
inline constexpr char kSandboxKeyringPassword[] = "quenvara-sandbox";
inline constexpr char kLoginCollection[] = "/org/freedesktop/secrets/collection/login";

// Locks the login collection over D-Bus, as the desktop's "Lock" does.
inline bool lockLoginCollection()
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
        { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
            QStringLiteral("org.freedesktop.secrets"), QStringLiteral("--object-path"),
            QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("--method"),
            QStringLiteral("org.freedesktop.Secret.Service.Lock"),
            QStringLiteral("['%1']").arg(QString::fromLatin1(kLoginCollection)) });
    return gdbus.waitForFinished(10000) && gdbus.exitCode() == 0;
}

// Unlocks it again without a prompt (gnome-keyring's own interface; the plain
// session must live on the connection that sends the password).
inline bool unlockLoginCollection()
{
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    GVariant *opened = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
        "org.freedesktop.Secret.Service", "OpenSession", g_variant_new("(sv)", "plain", g_variant_new_string("")),
        G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    bool unlocked = false;
    if (opened) {
        const gchar *session = nullptr;
        GVariant *output = nullptr;
        g_variant_get(opened, "(v&o)", &output, &session);
        GVariant *secret
            = g_variant_new("(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                g_variant_new_fixed_array(
                    G_VARIANT_TYPE_BYTE, kSandboxKeyringPassword, sizeof kSandboxKeyringPassword - 1, 1),
                "text/plain");
        GVariant *answer = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets",
            "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
            g_variant_new("(o@(oayays))", kLoginCollection, secret), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, nullptr,
            &error);
        unlocked = answer != nullptr;
        if (answer)
            g_variant_unref(answer);
        g_variant_unref(output);
        g_variant_unref(opened);
    }
    g_clear_error(&error);
    g_object_unref(bus);
    return unlocked;
}

// The display the session bus starts services on (the keyring's prompter); empty for none.
inline bool setActivationDisplay(const QString &display)
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"),
        { QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
            QStringLiteral("org.freedesktop.DBus.UpdateActivationEnvironment"),
            QStringLiteral("{'DISPLAY': '%1'}").arg(display) });
    return gdbus.waitForFinished(10000) && gdbus.exitCode() == 0;
}

} // namespace qv::test

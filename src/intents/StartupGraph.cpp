#include "intents/StartupGraph.h"

#include "engines/anthropic/AnthropicService.h"
#include "engines/apple-intelligence/AppleImageService.h"
#include "engines/apple-intelligence/AppleIntelligenceService.h"
#include "engines/gemini/GeminiService.h"
#include "engines/openai/OpenAIService.h"
#include "platform/AppIdentity.h"
#include "platform/settings/SettingsFile.h"
#include "storage/KeychainCredentialStore.h"
#include "storage/LocalStore.h"

namespace qv {

AppViewModel::Dependencies startupDependencies(SecretServiceKeychain::UnlockPolicy unlock)
{
    AppViewModel::Dependencies dependencies;
    dependencies.store = std::make_shared<LocalStore>(std::shared_ptr<UserDefaults>(openSharedDefaults()));
    dependencies.openAIService = std::make_shared<OpenAIService>();
    dependencies.geminiService = std::make_shared<GeminiService>();
    dependencies.anthropicService = std::make_shared<AnthropicService>();
    dependencies.appleIntelligenceService = std::make_shared<AppleIntelligenceService>();
    dependencies.appleImageService = std::make_shared<AppleImageService>();
    dependencies.credentialStore
        = std::make_shared<KeychainCredentialStore>(QString::fromLatin1(identity::kApplicationID), unlock);
    return dependencies;
}

} // namespace qv

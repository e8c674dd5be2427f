#include "run/io/SVGRasterizer.h"

#include <gtest/gtest.h>

namespace {

// The tests draw through the renderer program of this build.
class SVGRendererEnvironment final : public testing::Environment
{
public:
    void SetUp() override { qv::SVGRasterizer::setRendererProgram(QStringLiteral(QUENVARA_SVG_RENDER)); }
};

[[maybe_unused]] testing::Environment *const kEnvironment
    = testing::AddGlobalTestEnvironment(new SVGRendererEnvironment);

} // namespace

/*
 * Checks which host and extra certificate authorities serviceTarget picks from an environment and
 * a flag. One environment naming a local host and a fresh certificate is read twice, with
 * overrides refused and then honoured, and an empty environment is read last. The environment is
 * passed as a value, so the process's own variables play no part.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "api/service_target.h"
#include "build_settings.h"

namespace kivo {
namespace {

TEST(ServiceTarget, DevelopmentBuildsTakeTheEnvironmentsServiceReleaseBuildsNever) {
  QTemporaryDir folder;
  const QString caPath = folder.filePath(QStringLiteral("ca.pem"));
  QProcess openssl;
  // The certificate must be real because its subject is read back below. -nodes leaves the key
  // without a passphrase, so openssl does not stop to ask for one.
  openssl.start(
      QStringLiteral("openssl"),
      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
       QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
       QStringLiteral("-keyout"), folder.filePath(QStringLiteral("ca.key")), QStringLiteral("-out"),
       caPath, QStringLiteral("-subj"), QStringLiteral("/CN=Kivo test")});
  ASSERT_TRUE(openssl.waitForFinished(30000));
  ASSERT_EQ(openssl.exitCode(), 0);

  QProcessEnvironment environment;
  environment.insert(QStringLiteral("KIVO_SERVICE_HOST"), QStringLiteral("127.0.0.1:4433"));
  environment.insert(QStringLiteral("KIVO_SERVICE_CA"), caPath);

  const ServiceTarget release = serviceTarget(environment, /*honourOverrides=*/false);
  EXPECT_EQ(release.host, QString::fromUtf8(build::serviceHost));
  EXPECT_TRUE(release.extraAuthorities.isEmpty());

  const ServiceTarget development = serviceTarget(environment, /*honourOverrides=*/true);
  EXPECT_EQ(development.host, QStringLiteral("127.0.0.1:4433"));
  ASSERT_EQ(development.extraAuthorities.size(), 1);
  EXPECT_EQ(development.extraAuthorities.first().subjectDisplayName(), QStringLiteral("Kivo test"));

  // Honouring overrides changes nothing when none are set: the built-in host stays.
  const ServiceTarget untouched = serviceTarget(QProcessEnvironment(), /*honourOverrides=*/true);
  EXPECT_EQ(untouched.host, QString::fromUtf8(build::serviceHost));
  EXPECT_TRUE(untouched.extraAuthorities.isEmpty());
}

}  // namespace
}  // namespace kivo

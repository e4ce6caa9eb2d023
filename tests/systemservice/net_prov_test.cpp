// Provisioning discovery: server texts taken apart into the configuration,
// whole runs with the DNS service's requests and their outcome, a DNS
// service that fails or stays silent, and the reachability test against a
// real listener on 127.0.0.1.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <regex>

#include "systemservice/syssrvProvisioning.h"
#include "tests/systemservice/test_callbacks_peer.h"
#include "tools/dnssrvc/dnsSrvServe.h"

namespace {

using Strings = std::vector<std::string>;
const char kZ[] = "_zunconfig";
const char kD[] = "_dmsconfig";
const std::regex kTrim("^write (management\\.provisioning\\.)?| as 50$");

class ProvTest : public CfgTest {
 protected:
  void TearDown() override {
    stopDns();
    CfgTest::TearDown();
  }
  // The DNS stand-in's service, answering m_answers[service] or kErrItemNotFound;
  // the test reads m_asked once stopDns() has joined it.
  void serveDns(DnsSrvcOptions options = {}) {
    auto resolve = [this](const DnsIF::DnsSrvReq& r, std::string* target) {
      m_asked.push_back(r.service() + " " + r.protocol() + " " + r.domain_name());
      *target = m_answers[r.service()];
      return target->empty() ? -7 : 0;
    };
    m_dns = std::thread([=] { dnsSrvcServe(options, resolve, m_stop, std::cout, std::cout); });
    ASSERT_EQ(provisioningMsgInit(kLocal), 0);
  }
  void stopDns() {
    m_stop = true;
    if (m_dns.joinable()) m_dns.join();
    m_stop = false;
  }
  // The writes since the last call, without "write ", "management.provisioning." and " as 50" (kStartup).
  Strings writes() {
    Strings out;
    for (const std::string& l : sent("write ")) out.push_back(std::regex_replace(l, kTrim, ""));
    peer().clearRequests();
    return out;
  }
  bool logs(int level, const std::string& text) const { return logged(level, text, "provisioning"); }

  std::thread m_dns;
  std::atomic<bool> m_stop{false};
  std::map<std::string, std::string> m_answers;
  Strings m_asked;
};

TEST_F(ProvTest, ServerTextsGoToTheirVariablesOrAreRefused) {
  struct Row { const char *url, *service; int rc; Strings writes; const char* warning; } rows[] = {
      {"https://dms.example.com:443/", kD, 0, {"dms.server=dms.example.com:443"}, nullptr},
      {"HTTP://CORP\\\\alice@s3cret:dms.corp:8443/path/", kD, 0,
       {"dms.domain=CORP", "dms.user=alice", "dms.password=s3cret", "dms.server=dms.corp:8443/path"}, nullptr},
      {"bob@s3cret:host//", kD, 0, {"dms.user=bob", "dms.password=s3cret", "dms.server=host/"}, nullptr},
      {"ftp://CORP\\\\bob@s3cret:host", kD, 1, {}, "unexpected protocol in ftp://********:host"},
      {"http://bob:s3cret@host", kD, 1, {}, "unexpected credentials in http://********@host"},
      {"zun.example.com:443\n; `x`", kZ, 0, {"zun.server=zun.example.com:443\n; `x`"}, nullptr},
      {"", kD, 1, {}, "invalid parameter"},
      {nullptr, kZ, 1, {}, "invalid parameter"},
      {"host", nullptr, 1, {}, "invalid parameter"},
      {"host", "_other\r\n", 1, {}, "unexpected serviceName: _other\\r\\n"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.url ? r.url : "null");
    EXPECT_EQ(parseUrlForProvisionServerDetails(r.url, r.service), r.rc);
    EXPECT_EQ(writes(), r.writes);
    EXPECT_TRUE(!r.warning || logs(4, std::string("parseUrlForProvisionServerDetails() ") + r.warning));
  }
  EXPECT_EQ(rec().file_bytes("/dev/crvllog").find("s3cret"), std::string::npos);
}

TEST_F(ProvTest, DiscoveryAsksDhcpThenDnsAndReportsTheOutcome) {
  const Strings emptied = {"zun.server=", "dms.user=", "dms.password=", "dms.server="};
  const std::string zun = "_zunconfig _tcp corp.example", dms = "_dmsconfig _tcp corp.example";
  struct Row { const char *what, *domain, *boot, *tftp, *zun, *dms, *lldpOn, *lldpStatus; Strings writes, asked; };
  const Row rows[] = {
      {"ZUN found, DMS not", "corp.example", "", "", "zun:443", "", "false", "Uninitialized",
       {"zun.server=zun:443", "inserverdiscoverystatus=COMPLETE"}, {zun, dms}},
      {"boot and tftp ftp, then DNS", "corp.example", "ftp://boot", "ftp://tftp", "", "dms:443", "true", "Received",
       {"dms.server=dms:443", "inserverdiscoverystatus=COMPLETE"}, {zun, dms}},
      {"tftp option before DNS", "corp.example", "", "https://tftp:443/", "", "dms:443", "false", "",
       {"dms.server=tftp:443", "inserverdiscoverystatus=COMPLETE"}, {zun}},
      {"LLDP-MED pending", "corp.example", "", "", "zun:443", "", "True", "uninitialized", {"zun.server=zun:443"},
       {zun, dms}},
      {"no domain", "", "https://boot/", "", "zun:443", "", "false", "", {"inserverdiscoverystatus=FAILED"}, {}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    peer().set("system.network.domainname", r.domain);
    peer().set("system.network.wired.ipv4nic.dhcp.bootserver", r.boot);
    peer().set("system.network.wired.ipv4nic.dhcp.tftpserver", r.tftp);
    peer().set("system.network.wired.lldp.mednetworkpolicy.enabled", r.lldpOn);
    peer().set("system.network.wired.lldp.mednetworkpolicy.status", r.lldpStatus);
    m_answers = {{kZ, r.zun}, {kD, r.dms}};
    m_asked.clear();
    serveDns();
    discoverProvisioning();
    stopDns();
    Strings want = r.domain[0] ? emptied : Strings{};
    want.insert(want.end(), r.writes.begin(), r.writes.end());
    EXPECT_EQ(writes(), want);
    EXPECT_EQ(m_asked, r.asked);
  }
  EXPECT_TRUE(logs(4, "parseUrlForProvisionServerDetails() unexpected protocol in ftp://tftp"));
  EXPECT_TRUE(logs(3, "discoverProvisioning() DNS SRV request for _dmsconfig failed"));
  EXPECT_TRUE(logs(4, "discoverProvisioning() could not discover provisioning server because config var "
                        "system.network.domainname was empty"));
}

// An answer with an error is a failed lookup like any other (the first case
// of the discovery test); a service that never answers fails it too.
TEST_F(ProvTest, ASilentServiceFailsTheLookupOnceItsTimeIsUp) {
  serveDns(DnsSrvcOptions{false, 0, true});
  std::string target = "before";
  EXPECT_FALSE(provisioningDnsSrvLookup(kZ, "corp.example", 200, &target));
  EXPECT_EQ(target, "before");
  EXPECT_TRUE(logged(3, "syssrvMessageSendWaitResponse() MSG_RecvMsg timed out", "message"));
}

// The DMS lookup follows the ZUN lookup at once: the ZUN answer that comes
// after its lookup gave up arrives while the DMS lookup waits, and must not
// be taken for the DMS server.
TEST_F(ProvTest, AnAnswerAfterItsLookupGaveUpIsNotTakenForTheNextLookup) {
  m_answers = {{kZ, "zun.example:443"}, {kD, "dms.example:443"}};
  serveDns(DnsSrvcOptions{false, 300, false});
  std::string target;
  EXPECT_FALSE(provisioningDnsSrvLookup(kZ, "corp.example", 100, &target));
  EXPECT_TRUE(provisioningDnsSrvLookup(kD, "corp.example", 5000, &target));
  EXPECT_EQ(target, "dms.example:443");
}

TEST_F(ProvTest, ReachabilityIsOneConnectToTheConfiguredPort) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa = {};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&sa), len), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  const std::string port = std::to_string(ntohs(sa.sin_port));
  char hex[16];
  snprintf(hex, sizeof hex, "0x%x", ntohs(sa.sin_port));
  auto reach = [this](const char* kind, const std::string& address) {
    peer().set("system.info.cloudserveraddress", address);
    peer().set("system.info.ztpserveraddress", address);
    determineCloudServerAccessibility(kind);
    return writes();
  };
  EXPECT_EQ(reach("cloud", "https://127.0.0.1:" + port), Strings{"system.info.cloudserveraccessible=True"});
  EXPECT_EQ(reach("ztp", std::string("127.0.0.1:") + hex), Strings{"system.info.ztpserveraccessible=True"});
  EXPECT_EQ(reach("ztp", "127.0.0.1:70000"), Strings{"system.info.ztpserveraccessible=False"});
  close(fd);
  EXPECT_EQ(reach("clouds", "127.0.0.1:" + port), Strings{"system.info.cloudserveraccessible=False"});
  EXPECT_TRUE(logs(3, "determineCloudServerAccessibility() connect failed with Connection refused"));
  reach("cloud", "127.0.0.1");
  EXPECT_TRUE(logs(7, "determineCloudServerAccessibility() 127.0.0.1 port 443"));
}

}  // namespace

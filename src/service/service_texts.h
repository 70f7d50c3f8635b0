// The service's fixed texts: its name in the family, its title, the labels of its status
// window and the answers it gives.
#pragma once

#include <cstddef>
#include <string_view>

#include "family/family_names.h"

namespace olm {

inline constexpr std::string_view kServiceApp = "Trawlix";
inline constexpr std::string_view kServiceTitle = "OLM Databank searching service v204";
inline constexpr std::string_view kAuthorCredit = "Trawlix for Linux, by the OLM family developers";

inline constexpr std::string_view kLabelReady = "Ready.";
inline constexpr std::string_view kLabelReceived = "Recieved search request.";
inline constexpr std::string_view kLabelCollecting = "Collecting information...";
inline constexpr std::string_view kLabelScanning = "Scanning...";

inline constexpr std::string_view kPresenceAnswer = "User:!!";
inline constexpr std::string_view kUsageText =
    "User:OLM Databank searching service v204\r\n"
    "Trawlix: aDatabank, aKeyword\r\n"
    "Trawlix: Standard, anAppShortName, aDatabank, aKeyword";

// Keys of "C:\FileLoc" the service reads.
inline constexpr std::string_view kDataBanksSuffix = " DataBanks";
// Folders (family paths, separated by ";") that requests from other computers may search
// besides the family's drives.
inline constexpr std::string_view kRemoteFoldersKey = "Trawlix remote folders";

// The longest databank name or application short name a request from another computer
// may give: it is written into this computer's data-variables databank (a not-found
// report) and into every report. No Windows path is longer.
inline constexpr size_t kMaxRemoteNamePart = 260;

}  // namespace olm

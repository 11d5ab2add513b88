#pragma once
// The bundle operations: opening one bundle asynchronously for the bundle manager.
//
//   AssetBundleLoadOperation      base: the bundle name, a new record (LoadedAssetBundle) that the
//                                 manager enters into its loaded table when the operation ends
//                                 without error, and the time stamp of its creation.
//   AssetBundleCreateOperation    over the engine's asynchronous open of a file
//                                 (Platform::AssetBundle::LoadFromFileAsync).
//   AssetBundleDownloadOperation  over a web request for the bundle's file address; the body is
//                                 opened as a bundle when the request ends (the web build, and
//                                 AssetBundleManager::LoadAssetBundleFromWWW).
//
// Created without a request, either one fails at once with "{0} is not a valid asset bundle.".
// When it ends it logs on the Asset logger: at Debug "Profile AssetBundle Load {0}: {1}" (bundle
// name, seconds since creation), or its error text at Error. The asset loader's AssetBundleLoader
// hook may answer any operation derived from AssetBundleLoadOperation instead. Main thread only.
#include "framework/assets/LoadOperation.h"
#include "framework/assets/LoadedAssetBundle.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {
class AssetBundleCreateRequest;
class WebRequest;
} // namespace Platform

namespace Basalt {

class AssetBundleLoadOperation : public LoadOperation {
public:
    const std::string& assetBundleName() const { return m_assetBundleName; }
    // The record the manager enters when the operation ends without error.
    const std::shared_ptr<LoadedAssetBundle>& assetBundle() const { return m_assetBundle; }
    int64_t timeStamp() const { return m_timeStamp; }
    // The manager's Cleanup drops the operation unfinished: close whatever its request opened
    // already (a request asked whether it is done has opened its bundle), destroying its objects.
    virtual void Abandon() {}

protected:
    explicit AssetBundleLoadOperation(std::string assetBundleName);
    // The closing log line (see the top).
    void LogFinished() const;

    int64_t m_timeStamp;
    std::string m_assetBundleName;
    std::shared_ptr<LoadedAssetBundle> m_assetBundle;
};

class AssetBundleCreateOperation : public AssetBundleLoadOperation {
public:
    AssetBundleCreateOperation(std::string assetBundleName, std::shared_ptr<Platform::AssetBundleCreateRequest> request);

    bool isDone() const override;
    float progress() const override;
    void OnFinished() override;
    void Abandon() override;

private:
    std::shared_ptr<Platform::AssetBundleCreateRequest> m_request;
};

class AssetBundleDownloadOperation : public AssetBundleLoadOperation {
public:
    AssetBundleDownloadOperation(std::string assetBundleName, std::shared_ptr<Platform::WebRequest> request);

    bool isDone() const override;
    float progress() const override;
    void OnFinished() override;
    // The request's address; empty once the request is forgotten.
    std::string url() const;

private:
    std::shared_ptr<Platform::WebRequest> m_request;
    std::string m_url;
};

} // namespace Basalt

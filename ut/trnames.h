/* The names of the trace classes and of the test flags, in table order.
 *
 * Each list is an X-macro: TR_CLASS_LIST(X) calls X(name, sensitive) once per
 * trace class, TR_TEST_FLAG_LIST(X) calls X(name) once per test flag. The
 * trace unit builds its tables from them and declares one switch TR_<name>
 * and one record TF_<name> for each, so that a name is written only here. */
#ifndef UT_TRNAMES_H
#define UT_TRNAMES_H

/* Sensitive classes (1) carry data that may hold secrets of the session. */
#define TR_CLASS_LIST(X)                                                                           \
    X(ERROR, 0)                                                                                    \
    X(ACTIVEDIR, 0)                                                                                \
    X(ADMIN, 0)                                                                                    \
    X(CLIENTTYPE, 0)                                                                               \
    X(COMM, 1)                                                                                     \
    X(COMMDETAIL, 1)                                                                               \
    X(COMMFULL, 1)                                                                                 \
    X(CONFIG, 0)                                                                                   \
    X(CSV, 0)                                                                                      \
    X(DEBUG, 0)                                                                                    \
    X(DIROPS, 0)                                                                                   \
    X(FDB, 0)                                                                                      \
    X(EXCLUDECACHE, 0)                                                                             \
    X(FILEOPS, 0)                                                                                  \
    X(GENERAL, 0)                                                                                  \
    X(FILELINK, 0)                                                                                 \
    X(INCR, 0)                                                                                     \
    X(MEMORY, 0)                                                                                   \
    X(PROXY, 0)                                                                                    \
    X(PROXY_DETAIL, 0)                                                                             \
    X(SESSION, 0)                                                                                  \
    X(TXN, 0)                                                                                      \
    X(NLS, 0)                                                                                      \
    X(COMPRESS, 0)                                                                                 \
    X(COMPRESS_DETAIL, 0)                                                                          \
    X(FS, 0)                                                                                       \
    X(ENTER, 0)                                                                                    \
    X(MESSAGES, 0)                                                                                 \
    X(TRUSTED, 0)                                                                                  \
    X(MEMDETAIL, 0)                                                                                \
    X(AUDIT, 0)                                                                                    \
    X(AUDIT_LIST, 0)                                                                               \
    X(SMSDEBUG, 0)                                                                                 \
    X(SMS_DETAIL, 0)                                                                               \
    X(POLICY, 0)                                                                                   \
    X(API, 0)                                                                                      \
    X(VERBADMIN, 0)                                                                                \
    X(VERBINFO, 0)                                                                                 \
    X(TIMESTAMP, 0)                                                                                \
    X(PREFIX, 0)                                                                                   \
    X(SESSVERB, 0)                                                                                 \
    X(FIOATTRIBS, 0)                                                                               \
    X(EXIT, 0)                                                                                     \
    X(SM, 0)                                                                                       \
    X(SMVERBOSE, 0)                                                                                \
    X(NTREGISTRY, 0)                                                                               \
    X(DIRDETAIL, 0)                                                                                \
    X(PID, 0)                                                                                      \
    X(FSPS, 0)                                                                                     \
    X(TEST, 0)                                                                                     \
    X(STATS, 0)                                                                                    \
    X(CONFIRM, 0)                                                                                  \
    X(EVENT, 0)                                                                                    \
    X(SMLOG, 0)                                                                                    \
    X(DMI, 0)                                                                                      \
    X(DOMAIN, 0)                                                                                   \
    X(THREAD, 0)                                                                                   \
    X(THREAD_DETAIL, 0)                                                                            \
    X(THREAD_STATUS, 0)                                                                            \
    X(MUTEXLOCK, 0)                                                                                \
    X(EVENTLOG, 0)                                                                                 \
    X(TID, 0)                                                                                      \
    X(DFS, 0)                                                                                      \
    X(API_DETAIL, 0)                                                                               \
    X(WIN2K, 0)                                                                                    \
    X(VSS, 0)                                                                                      \
    X(VSS_DETAIL, 0)                                                                               \
    X(VSS_HYPERV, 0)                                                                               \
    X(VSS_HYPERV_CALLBACK, 0)                                                                      \
    X(VSS_ASR, 0)                                                                                  \
    X(OBJENUM, 0)                                                                                  \
    X(OFSFILENAME, 0)                                                                              \
    X(LOGREPLACEONREBOOT, 0)                                                                       \
    X(IMAGE, 0)                                                                                    \
    X(APPL, 0)                                                                                     \
    X(PVR, 0)                                                                                      \
    X(PVRBUF, 0)                                                                                   \
    X(PVRDEV, 0)                                                                                   \
    X(QUERY, 0)                                                                                    \
    X(PERFMON, 0)                                                                                  \
    X(PERFMON_DETAIL, 0)                                                                           \
    X(PFM, 0)                                                                                      \
    X(PFM_DETAIL, 0)                                                                               \
    X(DELTA, 1)                                                                                    \
    X(DELTASTAT, 1)                                                                                \
    X(ENCRYPT, 0)                                                                                  \
    X(ENCRYPTDETAIL, 0)                                                                            \
    X(ACL, 0)                                                                                      \
    X(PSTAPE, 0)                                                                                   \
    X(RECOV, 0)                                                                                    \
    X(IC49009, 0)                                                                                  \
    X(IMAGE_DETAIL, 0)                                                                             \
    X(IMAGETHREAD, 0)                                                                              \
    X(SDB, 0)                                                                                      \
    X(VERBDETAIL, 0)                                                                               \
    X(UNICODE, 0)                                                                                  \
    X(HOQSCHED, 0)                                                                                 \
    X(RESTORE, 0)                                                                                  \
    X(PASSWORD, 0)                                                                                 \
    X(SYSTEMOBJECT, 0)                                                                             \
    X(WUFSERVICE, 0)                                                                               \
    X(WUFDAEMON, 0)                                                                                \
    X(WUFCOMM, 0)                                                                                  \
    X(WUFFIFO, 0)                                                                                  \
    X(WUFFILEMON, 0)                                                                               \
    X(WUFFILEMONCSV, 0)                                                                            \
    X(WUFFSNOTIFY, 0)                                                                              \
    X(WUFDBACCESS, 0)                                                                              \
    X(WUFDBINSERTS, 0)                                                                             \
    X(WUFDBDELETES, 0)                                                                             \
    X(WUFQUERY, 0)                                                                                 \
    X(WUFNPCOMM, 0)                                                                                \
    X(WUFVERBINFO, 0)                                                                              \
    X(WUFDBINFO, 0)                                                                                \
    X(JOURNAL, 0)                                                                                  \
    X(JSON, 0)                                                                                     \
    X(KEY, 0)                                                                                      \
    X(KEY_DETAIL, 0)                                                                               \
    X(NAS, 0)                                                                                      \
    X(NAS_DETAIL, 0)                                                                               \
    X(MAC_DETAIL, 0)                                                                               \
    X(DISKMAP, 0)                                                                                  \
    X(DISKMAP_DETAIL, 0)                                                                           \
    X(INCLEXCL, 0)                                                                                 \
    X(INCLEXCL_DETAIL, 0)                                                                          \
    X(INSTRUMENT, 0)                                                                               \
    X(INSTRUMENT_CLIENT_DETAIL, 0)                                                                 \
    X(IOMON, 0)                                                                                    \
    X(IOMON_DETAIL, 0)                                                                             \
    X(EXTRC, 0)                                                                                    \
    X(EXTRC_DETAIL, 0)                                                                             \
    X(COMGUI, 0)                                                                                   \
    X(SNAPSHOT, 0)                                                                                 \
    X(SNAPSHOT_DETAIL, 0)                                                                          \
    X(SNAPSHOT_DRIVER, 0)                                                                          \
    X(SNAPSHOT_DRIVER_DETAIL, 0)                                                                   \
    X(SNAPSHOT_INFO, 0)                                                                            \
    X(MEMLEAK, 0)                                                                                  \
    X(GROUPS, 0)                                                                                   \
    X(SCHED, 0)                                                                                    \
    X(CLUSTER, 0)                                                                                  \
    X(NODEACCESS, 0)                                                                               \
    X(NAMEDPIPES, 0)                                                                               \
    X(FIFO, 0)                                                                                     \
    X(DOM, 0)                                                                                      \
    X(DOM_DETAIL, 0)                                                                               \
    X(PJ3, 0)                                                                                      \
    X(PJ3_DETAIL, 0)                                                                               \
    X(PJ3_LOG, 0)                                                                                  \
    X(HCI, 0)                                                                                      \
    X(HCI_DETAIL, 0)                                                                               \
    X(HDW, 0)                                                                                      \
    X(HDW_DETAIL, 0)                                                                               \
    X(HWVM, 0)                                                                                     \
    X(UTIL, 0)                                                                                     \
    X(C2C, 0)                                                                                      \
    X(SBRM, 0)                                                                                     \
    X(LSM, 0)                                                                                      \
    X(XATTR, 0)                                                                                    \
    X(XATTR_DETAIL, 0)                                                                             \
    X(RESTFILECOPY, 0)                                                                             \
    X(STATUSLOG, 0)                                                                                \
    X(CACHEDB, 0)                                                                                  \
    X(BACACHE, 0)                                                                                  \
    X(BACACHEMIGR, 0)                                                                              \
    X(DBPERF, 0)                                                                                   \
    X(DBSTATS, 0)                                                                                  \
    X(BTREEDB, 0)                                                                                  \
    X(SMWIN, 0)                                                                                    \
    X(EDITOR, 0)                                                                                   \
    X(SMSCOUT, 0)                                                                                  \
    X(SMSCOUTDETAIL, 0)                                                                            \
    X(SMSCOUTSEARCH, 0)                                                                            \
    X(SMSCOUTSEARCHDETAIL, 0)                                                                      \
    X(SMSCOUTSCAN, 0)                                                                              \
    X(SMSCOUTSCANDETAIL, 0)                                                                        \
    X(SMSCOUTQUERY, 0)                                                                             \
    X(SMSCOUTQUERYDETAIL, 0)                                                                       \
    X(SMSCOUTCOMM, 0)                                                                              \
    X(SMSCOUTCOMMDISPATCHER, 0)                                                                    \
    X(SMSCOUTCOMMCALLER, 0)                                                                        \
    X(SMSCOUTCOMMSOAP, 0)                                                                          \
    X(SMSCOUTHASHTABLE, 0)                                                                         \
    X(SMSCOUTHASHTABLEDETAIL, 0)                                                                   \
    X(SMSESS, 0)                                                                                   \
    X(SMSIGNALHANDLER, 0)                                                                          \
    X(SMSYNCFILEDELETION, 0)                                                                       \
    X(SMRECALL, 0)                                                                                 \
    X(SMRECALLDETAIL, 0)                                                                           \
    X(SMRECONCILE, 0)                                                                              \
    X(SMRECONCILEDETAIL, 0)                                                                        \
    X(SMMULTISERVER, 0)                                                                            \
    X(SMEXTHSM, 0)                                                                                 \
    X(SMEXCEPTION, 0)                                                                              \
    X(SMAUTOMIG, 0)                                                                                \
    X(SMAUTOMIGDETAIL, 0)                                                                          \
    X(SMXDSM, 0)                                                                                   \
    X(SMXDSMDETAIL, 0)                                                                             \
    X(QUERYSTATS, 0)                                                                               \
    X(SMFSTABLE, 0)                                                                                \
    X(SMFSTABLEDETAIL, 0)                                                                          \
    X(SMFIO, 0)                                                                                    \
    X(SMFIOFCNTL, 0)                                                                               \
    X(LPM, 0)                                                                                      \
    X(SNAPDIFFDB, 0)                                                                               \
    X(SNAPDIFFDUMPNAME, 0)                                                                         \
    X(FMDBNPDB, 0)                                                                                 \
    X(FMDBFSDB, 0)                                                                                 \
    X(FMDBOBJDB, 0)                                                                                \
    X(DEDUP, 0)                                                                                    \
    X(DEDUPENTER, 0)                                                                               \
    X(DEDUPDB, 0)                                                                                  \
    X(DEDUPDETAIL, 0)                                                                              \
    X(DIGEST, 0)                                                                                   \
    X(FP, 0)                                                                                       \
    X(FPDETAIL1, 0)                                                                                \
    X(FPDETAIL2, 0)                                                                                \
    X(FMDB, 0)                                                                                     \
    X(VMBACK, 0)                                                                                   \
    X(VMDATA, 0)                                                                                   \
    X(VMDEV, 0)                                                                                    \
    X(VMEXTENT, 0)                                                                                 \
    X(VMGEN, 0)                                                                                    \
    X(VMGRP, 0)                                                                                    \
    X(VMGRM, 0)                                                                                    \
    X(VMOVF, 0)                                                                                    \
    X(VMREST, 0)                                                                                   \
    X(VMRESTFILE, 0)                                                                               \
    X(VMRESTINST, 0)                                                                               \
    X(VMSCAN, 0)                                                                                   \
    X(VMUTILITYTHRD, 0)                                                                            \
    X(VMVCB, 0)                                                                                    \
    X(VMVDDK, 0)                                                                                   \
    X(VMQBXVSS, 0)                                                                                 \
    X(VCLOUD, 0)                                                                                   \
    X(VMVI, 0)                                                                                     \
    X(VM_DETAIL, 0)                                                                                \
    X(HYPERV_GEN, 0)                                                                               \
    X(WMI, 0)                                                                                      \
    X(SNAPDIFF_INFO, 0)                                                                            \
    X(SNAPDIFF_SESSINFO, 0)                                                                        \
    X(ONTAPAPI, 0)                                                                                 \
    X(BUFFERMGR, 0)                                                                                \
    X(APISESSPOOL, 0)                                                                              \
    X(MINITHREADMGR, 0)                                                                            \
    X(MINITHREADMGRDETAIL, 0)                                                                      \
    X(SIGNATURE, 0)                                                                                \
    X(TALIX_COMM, 0)

/* Names shared with the class list above, such as PJ3, INSTRUMENT, PERFMON and SYSTEMOBJECT, do
   not clash, because the classes become TR_<name> and the flags TF_<name>. A name must appear only
   once here, since each entry yields its own TF_<name> record. The list is not sorted, so a new
   flag can go anywhere, but moving an entry changes its table position. X takes one argument here,
   so the two-argument X used for TR_CLASS_LIST cannot be passed in unchanged. Every line but the
   last ends in a backslash, so appending after ALTSQLWZRESTORE means adding one to that line. */
#define TR_TEST_FLAG_LIST(X)                                                                       \
    X(ABORTRECALL)                                                                                 \
    X(ACCEPTDURATIONTIME)                                                                          \
    X(ADLDAPNTDSPATH)                                                                              \
    X(ADLDAPSERVER)                                                                                \
    X(ADLDAPLOGIN)                                                                                 \
    X(ADLDAPPASSWORD)                                                                              \
    X(ADMOUNTWAIT)                                                                                 \
    X(ADNONTDSMOUNT)                                                                               \
    X(ADPREOPENDELAY)                                                                              \
    X(ADSEARCHASYNC)                                                                               \
    X(ADSEARCHPAGESIZE)                                                                            \
    X(ADSEARCHSIZELIMIT)                                                                           \
    X(ADTOMBSTONELIMIT)                                                                            \
    X(AGENTTIMEOUT)                                                                                \
    X(AGENTSTARTTIMEOUT)                                                                           \
    X(ALLOWADSREFS)                                                                                \
    X(ALLOWDIRECTSA)                                                                               \
    X(ALLOWNAMEDPIPES)                                                                             \
    X(ALLOWPICK)                                                                                   \
    X(ALTERCHUNKS)                                                                                 \
    X(ALTVMAUTH)                                                                                   \
    X(ANSIDISPLAY)                                                                                 \
    X(ANSIINPUT)                                                                                   \
    X(ANSINLSREPOS)                                                                                \
    X(ANSISERVEROUTPUT)                                                                            \
    X(APIDATAFILE)                                                                                 \
    X(APIINITMUTEX)                                                                                \
    X(APINETWORKDELAY)                                                                             \
    X(APPLICATIONPROTECTIONWITHDIRECTMOUNT)                                                        \
    X(APPLICATIONPROTECTIONWITHVVOLS)                                                              \
    X(AUDITLOGRC)                                                                                  \
    X(BACKUPDIRBYMTIME)                                                                            \
    X(BACKUPSETAPPLLOADTOC)                                                                        \
    X(BCDEDIT_CLEAN)                                                                               \
    X(BLOCKLIMIT)                                                                                  \
    X(BUFFERMGR_ALIGNMENT)                                                                         \
    X(DISCARDZEROFILEDATA)                                                                         \
    X(DONTSETHYPERVINCR)                                                                           \
    X(DONTSKIP10505FILES)                                                                          \
    X(BOOTDRIVE)                                                                                   \
    X(BUMPDAYS)                                                                                    \
    X(BYPASSYUW)                                                                                   \
    X(BYPASSRECOGTOKEN)                                                                            \
    X(C2C_DISABLE)                                                                                 \
    X(C2S_CERTDIR)                                                                                 \
    X(CACHEDELETEREPEATTIME)                                                                       \
    X(CACHESIZE)                                                                                   \
    X(HOQTCPPORT)                                                                                  \
    X(CAPTURETSAPW)                                                                                \
    X(CASESENSITIVE)                                                                               \
    X(CASEINSENSITIVE)                                                                             \
    X(CERTFILE_OPEN_TIMEOUT)                                                                       \
    X(CHECKSNAPDIFFAPI)                                                                            \
    X(CHECKVMISDOMAINCONTROLLER)                                                                   \
    X(CLCTIMESTAMP)                                                                                \
    X(CLIENTSTOP)                                                                                  \
    X(CLOSETIMEOUTLFTHREADS)                                                                       \
    X(CMPDOSTIMESTAMP)                                                                             \
    X(COMPRESSLZ4)                                                                                 \
    X(CONFIRMINIT)                                                                                 \
    X(CONFIRMTXNTIME)                                                                              \
    X(CONTINUEAUTOMIG)                                                                             \
    X(CONTINUERESTORE)                                                                             \
    X(CONTINUEWITHUNKNOWNRC)                                                                       \
    X(CONVERTACLBUFFER)                                                                            \
    X(CORE_DIR)                                                                                    \
    X(CORE_IGNORE)                                                                                 \
    X(CRC)                                                                                         \
    X(CRCOFFSET)                                                                                   \
    X(CREATEPLUGINSESSION)                                                                         \
    X(CTLFILESIZE_ZERO)                                                                            \
    X(DAGPRIORBEHAVIOR)                                                                            \
    X(DBKEYSIZE)                                                                                   \
    X(PJ3)                                                                                         \
    X(PJ3CONFIRMS)                                                                                 \
    X(DECRYPTBIGENDIAN)                                                                            \
    X(DEDUPLANFREE)                                                                                \
    X(DEDUPMINSIZE)                                                                                \
    X(DEDUPSIMHASHCOLLISION)                                                                       \
    X(DEDUPSTATISTICS)                                                                             \
    X(DEFERTXN)                                                                                    \
    X(DELTABLOCKSIZE)                                                                              \
    X(DELTACOMPRESS)                                                                               \
    X(DELTARECONMAPSIZE)                                                                           \
    X(DIAGENTTCPPORT)                                                                              \
    X(DIRTREEPOOLSIZE)                                                                             \
    X(DISABLEQMT1115WRC4)                                                                          \
    X(DISABLEAPPLETVERSION)                                                                        \
    X(DISABLEATTRIBUPDATE)                                                                         \
    X(DISABLEBYPASSRECOGTOKEN)                                                                     \
    X(DISABLEHOQREGISTRATION)                                                                      \
    X(DISABLECATALOGCHECK)                                                                         \
    X(DISABLECHECKFORWOLTSYS)                                                                      \
    X(DISABLECOMPRESSMEMORYREUSE)                                                                  \
    X(DISABLEDIAGLOGMSGS)                                                                          \
    X(DISABLEDIRATTRUPDATE)                                                                        \
    X(DISABLECONSISTENTRC)                                                                         \
    X(DISABLENONBLOCKING)                                                                          \
    X(DISABLENQR)                                                                                  \
    X(DISABLELONGNAME)                                                                             \
    X(DISABLEHYPERVRA)                                                                             \
    X(DISABLERECOVER)                                                                              \
    X(DISABLESKIPWPAFILES)                                                                         \
    X(DISABLESDRUPDATE)                                                                            \
    X(DISABLESTATUSUPDATE)                                                                         \
    X(DISABLESTREAMPROTOCOL)                                                                       \
    X(DISABLESYSFILEFILTER)                                                                        \
    X(DISABLETCPCLOSEONEXEC)                                                                       \
    X(DISABLETCPIPV4)                                                                              \
    X(DISABLEQUORUMFILTER)                                                                         \
    X(DISABLEQBXVSSWRITER)                                                                         \
    X(DISABLEVALIDATIONENCRKEY)                                                                    \
    X(DISABLEVSSSNAPSHOTERROR)                                                                     \
    X(DISABLEUNWANTEDERRORMESSAGES)                                                                \
    X(DISABLEUNICODEFLAG)                                                                          \
    X(DISABLE_THREADCOUNT_CHECK)                                                                   \
    X(DISPLAYNATIVECP)                                                                             \
    X(DISPLAYNOCTIME)                                                                              \
    X(DMISESSIONPOOLSIZE)                                                                          \
    X(DMISESSIONPOOLTIME)                                                                          \
    X(KVOMIGRATE_GETS_SIGKILL)                                                                     \
    X(KVOADMCEDITORHISTORY)                                                                        \
    X(DSTASTOP)                                                                                    \
    X(EFSAPPROXSIZE)                                                                               \
    X(EFSCACHESIZE)                                                                                \
    X(EFSCACHETOFILE)                                                                              \
    X(EFSPROCESSBADFILE)                                                                           \
    X(EFSSIZEESTIMATE)                                                                             \
    X(ENABLELONGREVERT)                                                                            \
    X(ENABLEBACKDELETE)                                                                            \
    X(ENABLEEFSSUBFILE)                                                                            \
    X(ENABLEDIRECTIO)                                                                              \
    X(ENABLEFORMEREVENTENUM)                                                                       \
    X(ENABLEHYPERVCLCRESTORE)                                                                      \
    X(ENABLEGETFILSIZE)                                                                            \
    X(ENABLESWITCHSSLLANFREE)                                                                      \
    X(EXCLUDECOREPATTERN)                                                                          \
    X(DEBUGOUTPUT)                                                                                 \
    X(DISABLEDIRECTIO)                                                                             \
    X(DISABLEGETSERVERLIST)                                                                        \
    X(DISABLEPOWERMANAGEMENT)                                                                      \
    X(DISABLERESYNCLUN)                                                                            \
    X(ENABLEIMAGEENCRYPT)                                                                          \
    X(ENABLEIMAGESNAPSHOTROOT)                                                                     \
    X(DISABLEIT01982FIX)                                                                           \
    X(ENABLEOLDACCESSRIGHTS)                                                                       \
    X(ENABLESCRIPTINPUT)                                                                           \
    X(ENABLESNAPSHOTCOMMANDS)                                                                      \
    X(ENABLESNAPDIFFCMODE)                                                                         \
    X(ENABLESIDFNAMES)                                                                             \
    X(ENABLETLS13)                                                                                 \
    X(ENABLEVSSDUPFILTER)                                                                          \
    X(ENABLEWFPTEST)                                                                               \
    X(ENABLEVS)                                                                                    \
    X(ENABLE_MSINFO_FOR_BA20)                                                                      \
    X(ENDTXN)                                                                                      \
    X(ENW2K8AUTHRESTORE)                                                                           \
    X(EXCLCOMPRESSFIX)                                                                             \
    X(EXCLUDENETWORKFS)                                                                            \
    X(EXCLUDEREMOVABLEFS)                                                                          \
    X(EXCLUDESIZE)                                                                                 \
    X(EXPANSIONRETRYLIMIT)                                                                         \
    X(EXPIREFILELISTDOQUERY)                                                                       \
    X(EXPIREFILELISTONEFILETXN)                                                                    \
    X(EXPRESSCHECKOVERRIDE)                                                                        \
    X(FAILEDEFSRC)                                                                                 \
    X(FAILEDFILE)                                                                                  \
    X(FAILED_IC79209)                                                                              \
    X(FAILEDRC)                                                                                    \
    X(FAKEDTAPEIDRECALL)                                                                           \
    X(TREVANOL_SHELL)                                                                              \
    X(FMDBDUMPNPDB)                                                                                \
    X(FMDBDUMPFSDB)                                                                                \
    X(FMDBDUMPOBJDB)                                                                               \
    X(FMDBRECLAIMSPACE)                                                                            \
    X(FMDBRECLAIMINTERVAL)                                                                         \
    X(FMDBSAVEINTERVAL)                                                                            \
    X(FMDBFORCEFSDBRECOVERY)                                                                       \
    X(FMDBFORCENPDBRECOVERY)                                                                       \
    X(FMDBFORCEOBJDBRECOVERY)                                                                      \
    X(FINDEFSFILES)                                                                                \
    X(FILELISTQUEUE_TIMEOUT)                                                                       \
    X(FILTERBUSYSNAPSHOTS)                                                                         \
    X(FILTERSNAPSHOTSWITHDEPS)                                                                     \
    X(FORCEBUFFPOOL)                                                                               \
    X(FORCEDATERESET)                                                                              \
    X(FORCELANFREEDEST)                                                                            \
    X(FRLOCALADMIN)                                                                                \
    X(FRREMOTEDRIVE)                                                                               \
    X(FULLINCR)                                                                                    \
    X(GETALLVERSIONS)                                                                              \
    X(GLTEMPNAMECLEANUP)                                                                           \
    X(ZUNTDRIVENFAILOVER)                                                                          \
    X(ZUNT_IMMUTABLE)                                                                              \
    X(TALIXDIGEST)                                                                                 \
    X(TALIX_DEFAULT_LOAD_MODE)                                                                     \
    X(TALIX_PASSWORD)                                                                              \
    X(GUISKIPDIRACCESSCHECK)                                                                       \
    X(PIRVOFREEMEMORY)                                                                             \
    X(HARDLINK)                                                                                    \
    X(HYPERV_ALLVM_SNAPSHOT)                                                                       \
    X(HYPERV_RESTORE_ORGPATH)                                                                      \
    X(HYPERV_ALLOWUNCRESTPATH)                                                                     \
    X(HYPERV_IOWAIT)                                                                               \
    X(HYPERV_VERIFICATION_OVERRIDE)                                                                \
    X(HYPERV_SKIP_PAUSED_2012)                                                                     \
    X(HYPERV_DISABLE_RCT)                                                                          \
    X(HYPERV_IGNORE_DISKMERGE)                                                                     \
    X(HYPERV_ENABLE_PARALLEL_BACKUP)                                                               \
    X(HYPERV_DISABLE_PARALLEL_BACKUP)                                                              \
    X(HYPERV_ENABLE_PARALLEL_BACKUP_2012)                                                          \
    X(HYPERV_TEST_CACHEDIR_WRITE)                                                                  \
    X(HELPCONTROL)                                                                                 \
    X(HSMCOMMQUEUELOCK)                                                                            \
    X(HSMCOMMQUEUESIZE)                                                                            \
    X(HSMDOWNTIMETOLERATION)                                                                       \
    X(HSM_GET_EV_RETRY_SIZE)                                                                       \
    X(HSM_GET_EV_RETRY_WAIT_TIME)                                                                  \
    X(HSMENHANCEDRECALL)                                                                           \
    X(HSM_IT22692_DETECTION)                                                                       \
    X(HSMGMDEBUGOUTPUT)                                                                            \
    X(HSMLF)                                                                                       \
    X(HSMNORECALL)                                                                                 \
    X(HSMREPARSETAG)                                                                               \
    X(HSM_EFS_ENABLE)                                                                              \
    X(HSMINJECTFAILURE)                                                                            \
    X(HSMFSRECOVERYCYCLE)                                                                          \
    X(HSMIGNOREVERSION)                                                                            \
    X(ENABLEPREMIGINLINECOPY)                                                                      \
    X(IGNOREDIGESTERROR)                                                                           \
    X(IGNOREDIRMC)                                                                                 \
    X(IGNOREDIRTIME)                                                                               \
    X(IGNOREPOSTSCHEDULECMD)                                                                       \
    X(IGNOREPRESCHEDULECMD)                                                                        \
    X(IMAGENOPROMPT)                                                                               \
    X(IMAGESNAPSHOT)                                                                               \
    X(IMAGEVV)                                                                                     \
    X(IMGBUILDVOLUMETABLE)                                                                         \
    X(IMGREADSIZE)                                                                                 \
    X(IMGWRITESIZE)                                                                                \
    X(IMGTHREADSIGNAL)                                                                             \
    X(IMGOBFTOFILE)                                                                                \
    X(IMGFILLBADSECTORS)                                                                           \
    X(IMGGROUPLEADERID)                                                                            \
    X(IMGSKIPBLKONRESTORE)                                                                         \
    X(IMGVIRTUALFSNAME)                                                                            \
    X(NOINCLEXCLREFRESH)                                                                           \
    X(EXCLUDEACTIVATIONFILES)                                                                      \
    X(INCLUDEODX)                                                                                  \
    X(INCLUDESYNCSHARESTATE)                                                                       \
    X(INSTALLCONSOLE)                                                                              \
    X(INSTANTRESTORECLUSTER)                                                                       \
    X(INSTANTRESTOREWITHVVOLS)                                                                     \
    X(INSTRLOG)                                                                                    \
    X(INSTRUMENT)                                                                                  \
    X(IR_SIM_ON_MSVSS)                                                                             \
    X(IT18916)                                                                                     \
    X(IT20371)                                                                                     \
    X(IT28308)                                                                                     \
    X(JAVAPLUGIN)                                                                                  \
    X(JNLALLOWFSM)                                                                                 \
    X(JNLINBNPTIMEOUT)                                                                             \
    X(JNLOUTBNPTIMEOUT)                                                                            \
    X(JNLLOCKDURATION)                                                                             \
    X(JNLDISABLEASYNCNOTIFY)                                                                       \
    X(JNLDISABLEQUERYTHREAD)                                                                       \
    X(JNLENABLEASYNCNOTIFY)                                                                        \
    X(JNLREPORTEXCLUDEDOBJS)                                                                       \
    X(LEGACYNTSECURITY)                                                                            \
    X(LONGNAME)                                                                                    \
    X(LOCALYUW)                                                                                    \
    X(LOCKPWDFILE)                                                                                 \
    X(LTFS_PREPARE_MIG_FAIL)                                                                       \
    X(LTFS_PUNCH_HOLE_FAIL)                                                                        \
    X(LTFS_PUNCH_HOLE_SKIP)                                                                        \
    X(LTFSSIMFAILALL)                                                                              \
    X(LTFSSIMFAILREC)                                                                              \
    X(LTFSSIMFAILMIG)                                                                              \
    X(LTFSSIMFAILNTF)                                                                              \
    X(LTFSSIMFAILREM)                                                                              \
    X(LTFSSIMRSR)                                                                                  \
    X(LTFSSIMPS)                                                                                   \
    X(LTFSSIMAPIVERSION)                                                                           \
    X(MIRQDEBUG)                                                                                   \
    X(MIRQTEST1)                                                                                   \
    X(MIRQTEST2)                                                                                   \
    X(MIRQTEST3)                                                                                   \
    X(MACDISABLEACL)                                                                               \
    X(MACACLASUNIX)                                                                                \
    X(MACENABLELANFREE)                                                                            \
    X(MACWILDCARD)                                                                                 \
    X(MACSHOWUNIXNAME)                                                                             \
    X(MACENABLEHFSFSNAMES)                                                                         \
    X(MACENABLEWUF)                                                                                \
    X(MACENABLENTFS)                                                                               \
    X(MACNOEXECHOQ)                                                                                \
    X(MACSKIPFSPERMISSION)                                                                         \
    X(MATCHBASESNAPSHOTNAME)                                                                       \
    X(MATCHDIFFSNAPSHOTNAME)                                                                       \
    X(MAXCLIENTDEDUPOBJSIZE)                                                                       \
    X(MAX_DIR_RECURSION)                                                                           \
    X(MAXPRODUCERS)                                                                                \
    X(MAXRETRIESLOCK)                                                                              \
    X(MAXTCPRECVSIZE)                                                                              \
    X(MCLOCAL)                                                                                     \
    X(MCQBX)                                                                                       \
    X(MEMPOOLSIMPLESEARCH)                                                                         \
    X(MEMPOOLSIZE)                                                                                 \
    X(MERGEONLY)                                                                                   \
    X(MINPWLENGTH)                                                                                 \
    X(MTM_NOTHRDMGR)                                                                               \
    X(MTM_STARTWITHNATIVE)                                                                         \
    X(MTM_USEBATHRDMGR)                                                                            \
    X(MTM_MAXTHREADS)                                                                              \
    X(MTM_THREADENDTIMEOUT)                                                                        \
    X(NASOFS)                                                                                      \
    X(NETUSEENUM)                                                                                  \
    X(NFSIDCOMPARE)                                                                                \
    X(NLSSYSTEMSTATE)                                                                              \
    X(NOAES)                                                                                       \
    X(NODATA)                                                                                      \
    X(NODETACH)                                                                                    \
    X(NOINLINECOPYBACKUP)                                                                          \
    X(NOLZ4)                                                                                       \
    X(NOOPERANDLIMIT)                                                                              \
    X(NORECALLREBALANCE)                                                                           \
    X(NOSEQUENTIALPARTITION)                                                                       \
    X(NOSIGMASK)                                                                                   \
    X(NONORMVERB)                                                                                  \
    X(NOSYSTEMFILES)                                                                               \
    X(NQRONESRVSESS)                                                                               \
    X(NT371STREAMBUG)                                                                              \
    X(NTBACKUPFORMAT)                                                                              \
    X(NTDEPATTRCHECK)                                                                              \
    X(NTFORCE64STREAMRES)                                                                          \
    X(NTFSDISABLEPREALLOC)                                                                         \
    X(NTFSPREALLOCTHRESHOLD)                                                                       \
    X(NTRESTREMAPSYSTEMDRIVE)                                                                      \
    X(NUMBERTXNQS)                                                                                 \
    X(NWABORTDUPLICATE)                                                                            \
    X(NWENABLESIGTERM)                                                                             \
    X(NWHOQIPCPORT)                                                                                \
    X(NWDISABLECTRLC)                                                                              \
    X(NWFORCEBACKUPUNICODEFILE)                                                                    \
    X(NWIGNORETRAILERERROR)                                                                        \
    X(NWNOSWITCHPROCESS)                                                                           \
    X(NWSKIPTRUSTEECHECK)                                                                          \
    X(NWSSISIZE)                                                                                   \
    X(NWUSEAFPFORMACFILES)                                                                         \
    X(NUMBEROFSYSFILES)                                                                            \
    X(OEMDISPLAY)                                                                                  \
    X(OEMNLSREPOS)                                                                                 \
    X(OEMLOGMSGS)                                                                                  \
    X(OLDRETRIEVEQUERY)                                                                            \
    X(OLDSTYLETRAVERSING)                                                                          \
    X(OLDVERBPRINTF)                                                                               \
    X(ONLINE_SYSTEMSTATE_RESTORE_ALLOWED)                                                          \
    X(ORIGFASTRESTORE)                                                                             \
    X(PARSEABLE_INCLEXCL)                                                                          \
    X(PASSWORDGENUTILITY)                                                                          \
    X(PERFMON)                                                                                     \
    X(PERSISTENTREADDISPOONSTUB)                                                                   \
    X(PIPEOPENWAIT)                                                                                \
    X(PRESERVECACHEDB)                                                                             \
    X(PROCESSVSSREQUESTFAILED)                                                                     \
    X(POLLDELAYTIME)                                                                               \
    X(POLLTIMEOUT)                                                                                 \
    X(PFRMINREGSIZE)                                                                               \
    X(PFRMAXMANREGS)                                                                               \
    X(NOPRESERVEPARENTTIMESTAMP)                                                                   \
    X(PROPAGATEACL)                                                                                \
    X(PROXYADMINAUTH)                                                                              \
    X(PVRBLOCKSIZED)                                                                               \
    X(PVRBLOCKSIZET)                                                                               \
    X(PVRNUMBUFFSD)                                                                                \
    X(PVRNUMBUFFST)                                                                                \
    X(QUERYNORESTOREORDER)                                                                         \
    X(QUERYSHOWACLSIZE)                                                                            \
    X(READQUEUEATTEMPTS)                                                                           \
    X(REDIRECTTODEVNULL)                                                                           \
    X(REGMERGEACTION)                                                                              \
    X(REMOUNTATTEMPTS)                                                                             \
    X(REMOUNTINTERVAL)                                                                             \
    X(REMOVEINVALIDPASSWORD)                                                                       \
    X(REMOVESHORTDIRNAMEONCREATE)                                                                  \
    X(REPLACEROSHORTNAME)                                                                          \
    X(REPLREMOVENODECONFIG)                                                                        \
    X(REPLSERVERADDRRCERROR)                                                                       \
    X(REPLSERVERSSLPORT)                                                                           \
    X(REPLDISABLEAPIFAILOVER)                                                                      \
    X(REPLENABLEADMINFAILOVER)                                                                     \
    X(REPLINCOMPLETEMSGS)                                                                          \
    X(REPLUPDATEALLSTOREDATES)                                                                     \
    X(REPORTTXNLIMIT)                                                                              \
    X(RESERVEDFILENAMESBACKUP)                                                                     \
    X(RESTOREALL)                                                                                  \
    X(RESTOREFILELIST)                                                                             \
    X(RESTOREMACHINEASR)                                                                           \
    X(RESTOREORIGMACHINE)                                                                          \
    X(RESTORESESSDELAY)                                                                            \
    X(RESTORESFPFILESINPLACE)                                                                      \
    X(RETURNRC)                                                                                    \
    X(SAVEDELTAFILE)                                                                               \
    X(SECINFOSIZE)                                                                                 \
    X(SECURITY20_HALF_DUPLEX_NO_SSL_DISABLE)                                                       \
    X(SECURITY20_SSL_DISABLE_CALLBACKS)                                                            \
    X(TRANSPORTRETAINTCP)                                                                          \
    X(TRANSPORTSWITCHTHRESHOLD)                                                                    \
    X(SECURITY20_TCPIP)                                                                            \
    X(SENDDUPLICATECHUNKS)                                                                         \
    X(SENDVERBSIZE)                                                                                \
    X(SETVSSMAXRETRY)                                                                              \
    X(SETVSSDELAY)                                                                                 \
    X(SESSTHRESHOLD)                                                                               \
    X(SHM_SERVER_CTL)                                                                              \
    X(SHMTIMEOUT)                                                                                  \
    X(SHOWALLCONSISTENTRC)                                                                         \
    X(SHOWEXCLUDECACHE)                                                                            \
    X(SHOWHSMWINMIGSTATE)                                                                          \
    X(SHOWFSPROTECTSIZE)                                                                           \
    X(ACLRESTORE)                                                                                  \
    X(SKIPADCHECK)                                                                                 \
    X(SKIPDATAVALIDATION)                                                                          \
    X(SKIPALLWRITERS)                                                                              \
    X(SKIPCHECKDELETECLONE)                                                                        \
    X(SKIPCHECKFORVSSWRITERS)                                                                      \
    X(SKIPDATEMISMATCHWARNING)                                                                     \
    X(SKIPDISKBLOCKSIZECHECK)                                                                      \
    X(SKIP_DATABASE_STATE_CHECK)                                                                   \
    X(SKIP_EXT_ATRR)                                                                               \
    X(SKIPTALIXVERSIONCHECK)                                                                       \
    X(SKIPINODEATTRIB)                                                                             \
    X(SKIPLPM)                                                                                     \
    X(SKIPNTSECURITYCHANGES)                                                                       \
    X(SKIPONERROR)                                                                                 \
    X(SKIPSPARSE)                                                                                  \
    X(SKIPSYSTEMEXCLUDE)                                                                           \
    X(SKIPTRIVIALZFSNFSV4ACLS)                                                                     \
    X(SKIPVFILER)                                                                                  \
    X(SKIPVMCHECK)                                                                                 \
    X(SKIPVMISDOMAINCONTROLLER)                                                                    \
    X(SKIPVSSASR)                                                                                  \
    X(SKIPVVOLRECONCILE)                                                                           \
    X(SKIPWMIERROR)                                                                                \
    X(HSMWINDISABLETAPESORTING)                                                                    \
    X(HSMWIN_REFSADSBUGFIXED)                                                                      \
    X(SLOWDEMANDMIG)                                                                               \
    X(SMWINAUDITNODIR)                                                                             \
    X(SMWINRESTRESSKIPSTUBATTRS)                                                                   \
    X(SNAPDIFFCHANGELOG)                                                                           \
    X(SNAPDIFFDONTUSEDB)                                                                           \
    X(SNAPDIFFDOWNLEVEL)                                                                           \
    X(SNAPDIFFFIXDB)                                                                               \
    X(SNAPDIFFGENFILELIST)                                                                         \
    X(SNAPDIFFINCR)                                                                                \
    X(SNAPDIFFNOINCR)                                                                              \
    X(SNAPDIFFDISABLESTATUS)                                                                       \
    X(SNAPDIFF_FORCEDBRESET)                                                                       \
    X(SNAPDIFFNOVERSIONCHECK)                                                                      \
    X(SNAPDIFFONTAPVERSION)                                                                        \
    X(SNAPDIFFNAMEFILTEROFF)                                                                       \
    X(SNAPDIFFONTAPFAP)                                                                            \
    X(SNAPDIFFUSEHTTPS)                                                                            \
    X(SNAPDIFFENABLEVFILERNFS4)                                                                    \
    X(SNAPDIFFDONTFAILNFADRCS)                                                                     \
    X(SNAPSHOTCACHESIZEOVERRIDE)                                                                   \
    X(SNAPSHOTCMPATTRIB)                                                                           \
    X(SNAPSHOTUSERINTERACT)                                                                        \
    X(SNAPDIFFALLOWFAILURES)                                                                       \
    X(SNAPDIFFBATCHSIZE)                                                                           \
    X(SNAPDIFFCMODEVOLPREFIX)                                                                      \
    X(SNAPDIFFHEARTBEAT)                                                                           \
    X(SNAPDIFFSESSTIMEOUT)                                                                         \
    X(SNAPDIFFKEEPALIVE)                                                                           \
    X(SORTWHILELOOP)                                                                               \
    X(SSLCERTDNS)                                                                                  \
    X(SSLMUTEXOFF)                                                                                 \
    X(SSLNOIDENTITYCHECK)                                                                          \
    X(SSLTLSCIPHER)                                                                                \
    X(SSLV3CIPHER)                                                                                 \
    X(STREAMSEQ)                                                                                   \
    X(SUBFILE4G)                                                                                   \
    X(SYNCFILEDELQUEUEDELAY)                                                                       \
    X(SYNCAUDITLOG)                                                                                \
    X(SYSFILES)                                                                                    \
    X(SYSTEMFILE)                                                                                  \
    X(SYSTEMOBJECT)                                                                                \
    X(TAKEOWNERSHIP)                                                                               \
    X(TCPBUFFERTHRESHOLD)                                                                          \
    X(THREADSTACKSIZE)                                                                             \
    X(TIMEOUT)                                                                                     \
    X(TLS13CIPHER)                                                                                 \
    X(QBXVSSLEVEL1)                                                                                \
    X(QBXVSSLEVEL2)                                                                                \
    X(QBXVSSLEVEL3)                                                                                \
    X(TXNDELAY)                                                                                    \
    X(TXNDELAYABORT)                                                                               \
    X(TXNDELAYCOMMIT)                                                                              \
    X(USEREPLSSLPORT)                                                                              \
    X(USE_VIXLIB)                                                                                  \
    X(UNIX_OLD_PSFILEENUMENTRIES)                                                                  \
    X(VAPPBACKUPFAILVMS)                                                                           \
    X(VERIFYHSMMNGREG)                                                                             \
    X(VERIFYSHAONRESTORE)                                                                          \
    X(VERIFYVAPPRE)                                                                                \
    X(VERIFYVAPPBB)                                                                                \
    X(VERIFYVAPPBE)                                                                                \
    X(VERIFYVMB)                                                                                   \
    X(VMBACKUPTEST1)                                                                               \
    X(VMBACKUPTEST2)                                                                               \
    X(VMBACKUPTEST3)                                                                               \
    X(VMBACKUPTEST4)                                                                               \
    X(VMBACKUPTEST5)                                                                               \
    X(VMBACKUPTEST6)                                                                               \
    X(VMBACKUPTEST7)                                                                               \
    X(VMBACKUP_HYPERV_ENABLEVERIFY)                                                                \
    X(VMBACKUP_ALLOW_UNKNOWN_DISK_TYPES)                                                           \
    X(VMBACKUP_OPEN_ALL_VMDKS)                                                                     \
    X(VMBACKUP_CBT_CHANGEID)                                                                       \
    X(VMBACKUP_CBT_RESET)                                                                          \
    X(VMBACKUP_CBT_DONT_USE_ALLOCATEDBLOCKS)                                                       \
    X(VMBACKUP_CBT_PROCESS_BEFORE_DISK_OPEN)                                                       \
    X(VMBACKUP_CDF_RECORD_SIZE)                                                                    \
    X(VMBACKUP_BLOCK_CBT)                                                                          \
    X(VMBACKUP_CONT_ACM_BACKUP_ERROR)                                                              \
    X(VMBACKUP_CONTINUE_WITH_NONALIGNED_DISK)                                                      \
    X(VMBACKUP_CTL_TXN_FORCE_TIMEOUT)                                                              \
    X(VMBACKUP_CONTINUE_WITHOUT_CBT)                                                               \
    X(VMBACKUP_KEEP_HANDLES_OPEN)                                                                  \
    X(VMBACKUP_DAT_TXN_FORCE_TIMEOUT)                                                              \
    X(VMBACKUP_DAT_TXN_TIMEOUT_THRESHOLD)                                                          \
    X(VMBACKUP_DEADLOCK_DETECTION_ON_AT_START)                                                     \
    X(VMBACKUP_DEADLOCK_TIMEOUT)                                                                   \
    X(VMBACKUP_DEDUP_RETRIES)                                                                      \
    X(VMBACKUP_DISABLE_COMMONIO)                                                                   \
    X(VMBACKUP_FILE_LEVEL)                                                                         \
    X(VMBACKUP_FORCE_INVALID_CHUNK_REF)                                                            \
    X(VMBACKUP_FORCECTLOVERLANFREE)                                                                \
    X(VMBACKUP_DISABLE_FORCEFULL_ON_GROWTH)                                                        \
    X(VMBACKUP_FULL_INCR_ALLOWED)                                                                  \
    X(VMBACKUP_IT06598_RECREATE)                                                                   \
    X(VMBACKUP_KEYWORD_SEPARATOR)                                                                  \
    X(VMBACKUP_LISTFILESINGUESTERRORS_FILENOTFOUND)                                                \
    X(VMBACKUP_MAX_VMDK_SIZE)                                                                      \
    X(VMBACKUP_NAME_SEPARATOR)                                                                     \
    X(VMBACKUP_NO_OPEN_CLOSE_THREAD)                                                               \
    X(VMBACKUP_MIN_EXTENT_SIZE)                                                                    \
    X(VMBACKUP_NUM_SECTORS)                                                                        \
    X(VMBACKUP_READ_IO_SIZE)                                                                       \
    X(TEST_VMBACKUP_SEARCHBYDNS)                                                                   \
    X(VMBACKUP_SEND_THRESHOLD_TIMEOUT)                                                             \
    X(VMBACKUP_SEND_THRESHOLD)                                                                     \
    X(VMBACKUP_OVERLAPPED_IO)                                                                      \
    X(VMBACKUP_OVERLAPPED_IO_DISABLE)                                                              \
    X(VMBACKUP_OVERLAPPED_IO_MONITOR)                                                              \
    X(VMBACKUP_THREAD_TIMEOUT)                                                                     \
    X(VMBACKUP_VISDK_LOCALE)                                                                       \
    X(VMBACKUP_IOM_MAX_MBLKMOVER)                                                                  \
    X(VMBACKUP_IOM_MAX_MBLKMOVER_PER_DISK)                                                         \
    X(VMBACKUP_IOM_DIST_FUNC_TYPE)                                                                 \
    X(VMBACKUP_IOM_DIST_FUNC_ARGS)                                                                 \
    X(VMBACKUP_IOM_DIST_FUNC_ROUND)                                                                \
    X(VMBACKUP_IT18025_RECREATE)                                                                   \
    X(VMBACKUP_IT22273_RECREATE)                                                                   \
    X(VMBACKUP_MULTIPLE_VDDKHANDLE)                                                                \
    X(VMBACKUP_SUPERMBLK)                                                                          \
    X(VMBACKUP_LONG_MBLKNAME)                                                                      \
    X(VMBACKUP_MBLK_CONVERT_FULL_THRESHOLD)                                                        \
    X(VMBACKUP_SUPERMBLK_SIZE)                                                                     \
    X(VMBACKUP_SUPERMBLK_DISABLE)                                                                  \
    X(VMBACKUP_SERIALIZE_SNAPSHOTS)                                                                \
    X(VMBACKUP_SENDPOOL_SIZE)                                                                      \
    X(VMBACKUP_READPOOL_SIZE)                                                                      \
    X(VMBACKUP_READPOOL_THRESHOLD)                                                                 \
    X(VMBACKUP_READPOOL_THRESHOLD_TIMEOUT)                                                         \
    X(VMBACKUP_SENDPOOL_THRESHOLD)                                                                 \
    X(VMBACKUP_SENDPOOL_THRESHOLD_TIMEOUT)                                                         \
    X(VM_VSPHERE_TASK_TIMEOUT)                                                                     \
    X(VM_VSPHERE_STATUS_REFRESH)                                                                   \
    X(VMBACKUP_OPEN_CLOSE_THREAD_WAIT_TIME)                                                        \
    X(VMBACKUP_PARALLEL_SNAP)                                                                      \
    X(VMBACKUP_SAVE_GUEST)                                                                         \
    X(VMBACKUP_SAVE_LOCAL)                                                                         \
    X(VMBACKUP_SKIP_NVRAM)                                                                         \
    X(VMBACKUP_SKIPBITMAPDAT)                                                                      \
    X(VMBACKUP_SKIPCTL)                                                                            \
    X(VMBACKUP_SKIP_JAVA_CHECK)                                                                    \
    X(VMBACKUP_SSOADDR)                                                                            \
    X(VMBACKUP_UPDATE_UUID)                                                                        \
    X(VMBACKUP_VDDK_READRETRY)                                                                     \
    X(VMBACKUP_VDDK_SINGLERETRY)                                                                   \
    X(VM_VDDK_DISABLE_ACCESS_FUNCS)                                                                \
    X(VMBACKUP_VMFULL_NAME)                                                                        \
    X(VMBACKUP_VSTOR_NDF)                                                                          \
    X(VMBACKUP_READTHREAD_THRESHOLD)                                                               \
    X(VMBACKUP_PERFORMANCE_TRACE)                                                                  \
    X(VM_NO_SCHEDULE_BALANCE)                                                                      \
    X(VMCBTINCRFAILOVER)                                                                           \
    X(VMCBTFULLFAILOVER)                                                                           \
    X(VM_DISABLE_SSO_LOGIN)                                                                        \
    X(VM_INIT_POLICY)                                                                              \
    X(VM_DONT_QUIESCE_ON_SNAPSHOT)                                                                 \
    X(VM_FORCE_READ_FAIL)                                                                          \
    X(VM_NO_VSPHERE_STATUS)                                                                        \
    X(VM_VSPHERE_TASK_ONLY)                                                                        \
    X(VM_SNAPSHOT_CLEANUP_ONLY)                                                                    \
    X(VM_SNAPSHOT_CONSOLIDATE_ONLY)                                                                \
    X(VM_SNAPSHOT_AUTO_CONSOLIDATE)                                                                \
    X(VM_CLEANUP_BEFORE_CONNECT)                                                                   \
    X(VM_CLEANUP_AFTER_CONNECT)                                                                    \
    X(VM_SKIP_VMC_DETECTION)                                                                       \
    X(VM_SNAP_RETRY_INTERVAL)                                                                      \
    X(VMFAILEDATTEMPTS)                                                                            \
    X(VMLASTBACKUPSTATUS)                                                                          \
    X(VMFLR_ALL_VM_QUERY)                                                                          \
    X(VMFLR_DISABLE_RAID_SUPPORT)                                                                  \
    X(VMFLR_DISABLE_LVM_SUPPORT)                                                                   \
    X(VMFLR_DISABLE_OS_CHECK)                                                                      \
    X(VMFLR_ADD_PVSCAN)                                                                            \
    X(VMFLR_INJECT_ERR_ON_STEP)                                                                    \
    X(VMFLR_LNX_SHELL_COMMAND_TIMEOUT)                                                             \
    X(VMFLR_RECV_SETIMEOUT)                                                                        \
    X(VMFLR_TEST_WAIT)                                                                             \
    X(VMFLR_USERAUTH_PASSWORD_DISABLE)                                                             \
    X(VMFLR_USE_RSYNC_RESTORE)                                                                     \
    X(VMFLR_WAIT)                                                                                  \
    X(VMINSTREST_DISABLE_VMSIZE_CHECK)                                                             \
    X(VMINSTREST_INSTANT_WAIT)                                                                     \
    X(VMRESTORE_ASYNC_EVENT_DISABLE)                                                               \
    X(VMRESTORE_FORCE_THICK)                                                                       \
    X(VMREST_BOOT_ALLDISK)                                                                         \
    X(VMRESTORE_FORCE_THIN)                                                                        \
    X(VMRESTORE_ENABLE_UNBUFFERED_OPEN)                                                            \
    X(VMRESTORE_EXCLUDED_VMDKS_MINIMAL_SIZE)                                                       \
    X(VMRESTORE_HYPERV_OVERWRITE)                                                                  \
    X(VMRESTORE_NOCTLCACHE)                                                                        \
    X(VMRESTORE_NOREVERTSNAP)                                                                      \
    X(VMRESTORE_NOSNAPFORSAN)                                                                      \
    X(VMRESTORE_CONTINUE_ON_WRITE_FAILURE)                                                         \
    X(VMRESTORE_INCVMDKSIZE)                                                                       \
    X(VMRESTORE_MIN_CONFIG)                                                                        \
    X(VMRESTORE_OVF_OVERRIDE)                                                                      \
    X(VMRESTORE_LUNVMDK_TO_FLATVMDK)                                                               \
    X(VMRESTORE_NODELETEONERROR)                                                                   \
    X(VMRESTORE_PARALLEL)                                                                          \
    X(VMRESTORE_PARALLEL_DISABLE)                                                                  \
    X(VMRESTORE_SKIP_ADPROTECTION)                                                                 \
    X(VMRESTORE_SETVIDEORAMSIZE)                                                                   \
    X(VMRESTORE_SKIP_VEEAM)                                                                        \
    X(VMRESTORE_NOSKIP_APPINFO)                                                                    \
    X(VMRESTORE_WRITE_IO_SIZE)                                                                     \
    X(VMRESTORE_ENABLEWRITETHREADS)                                                                \
    X(VMRESTORE_ENABLE_EXTENT_THREADING)                                                           \
    X(VMRESTORE_HYPERV_VMNAME_EXPANSION)                                                           \
    X(VMRESTORE_NVRAM)                                                                             \
    X(VMRESTORE_2008_MOUNT_WAIT)                                                                   \
    X(VMRESTORE_VDDK_WRITERETRY)                                                                   \
    X(VMRESTORE_APIREAD_SIZE)                                                                      \
    X(VMRESTORE_REFACTOR_TEST)                                                                     \
    X(VMRESTORE_MBRESTORE_SESSION)                                                                 \
    X(VMRESTORE_DISABLE_MBRESTORE)                                                                 \
    X(VMRESTORE_VDDK_SINGLERETRY)                                                                  \
    X(VMRESTORE_FULL_OBJ)                                                                          \
    X(VMRESTORE_ENABLE_PARALLEL)                                                                   \
    X(VMRESTORE_MBRESTORE_TIMEOUT)                                                                 \
    X(VMRESTORE_MBRESTORE_NOTHRDMGR)                                                               \
    X(VMRESTORE_ENABLE_PARALLEL_DISKS)                                                             \
    X(VMRESTORE_DISABLE_PARALLEL_DISKS)                                                            \
    X(VMRESTORE_MBRESTORE_SESSION_NOREUSE)                                                         \
    X(VMRESTORE_MBRESTORE_SESSION_REUSE)                                                           \
    X(VMRESTORE_ASSIGN_SESSIONPERDATFILE)                                                          \
    X(VMRESTORE_OPEN_DISKS_ONEATATIME)                                                             \
    X(VMRESTORE_USE_NEW_DISKDISPATCHER)                                                            \
    X(VMRESTORE_USE_DISKMONITOR)                                                                   \
    X(VMRESTORE_MAXSESSIONS_PERDISK)                                                               \
    X(VMRESTORE_MAXSESSIONS_PERDISK_NBD)                                                           \
    X(VMRESTORE_MAXSESSIONS_PERDISK_HOTADD)                                                        \
    X(VMRESTORE_MAXSESSIONS_PERDISK_SAN)                                                           \
    X(VMRESTORE_SKIP_CLEAR_NIC_MAC_ADDRESS)                                                        \
    X(VMRESTORE_MAXDISKS)                                                                          \
    X(VMRESTORE_DISABLE_BUFFERALIGNMENT)                                                           \
    X(VMRESTORE_BUFFERALIGNMENTSIZE)                                                               \
    X(VMRESTORE_HYPERV_MULTIVMCLC_DISABLE)                                                         \
    X(VMSCAN_MAX_PARALLEL)                                                                         \
    X(VMSCAN_NO_CLEANUP)                                                                           \
    X(VMSCAN_STAGGER_DISPATCH)                                                                     \
    X(VMSCAN_ALLVM)                                                                                \
    X(VMSNAPSHOTTYPE)                                                                              \
    X(VMPFSIDCOMPARE)                                                                              \
    X(VMPUNDERNFSENABLED)                                                                          \
    X(VMQBXVSS_SHOW_DISKMAP)                                                                       \
    X(VMQBXVSSDIR)                                                                                 \
    X(VMQBXVSSSYSPROVIDER_ONLY)                                                                    \
    X(VMTASK_MAX_WAIT_TIME)                                                                        \
    X(VMUSESETACCESS)                                                                              \
    X(VMVERIFYIFDISK_LIGHT)                                                                        \
    X(VMVERIFYIFDISK_HYPERV)                                                                       \
    X(VMVERIFYIF_BAD_MBLK_DELETE)                                                                  \
    X(VMVERIFYIFDISK_DISABLE_BITMAP_LOOKUP)                                                        \
    X(VMCBT_CHANGE_ID)                                                                             \
    X(VMCBT_DISK_LABEL)                                                                            \
    X(VSSALTERNATERESTORE)                                                                         \
    X(VSSCLC)                                                                                      \
    X(VSSDISABLEEXCL)                                                                              \
    X(VSSDISABLEPOSTSNAP)                                                                          \
    X(VSSEXPIMP)                                                                                   \
    X(VSSHYPERVINCR)                                                                               \
    X(VSSLOCALVOLUMES)                                                                             \
    X(VSSNOLSM)                                                                                    \
    X(VSSNORECONCILE)                                                                              \
    X(VSSNOWRITER)                                                                                 \
    X(VSSOFFLOAD)                                                                                  \
    X(VSSPERSISTENT)                                                                               \
    X(VSSPRIORCLUSTERBEHAVIOR)                                                                     \
    X(VSSQUERYAFTERSNAP)                                                                           \
    X(VSSREQUESTTOKEN)                                                                             \
    X(VSSSHADOWCOPYNUMBER)                                                                         \
    X(VSSFILTERWRITER)                                                                             \
    X(WAITFORSNAPRESTOREFINISH)                                                                    \
    X(WILDCARDALWAYS)                                                                              \
    X(WINPE)                                                                                       \
    X(WNETBUFFERSIZE)                                                                              \
    X(USEEXISTINGBASESNAPSHOT)                                                                     \
    X(VSSFSFORCERESTOREINTO)                                                                       \
    X(VSSIRUSEHCI)                                                                                 \
    X(VSSSKIPVERIFYSVCMTFC)                                                                        \
    X(VSSRESTOREFAILOVER)                                                                          \
    X(VVOLWZRESTORE)                                                                               \
    X(ALTSQLWZRESTORE)

#endif

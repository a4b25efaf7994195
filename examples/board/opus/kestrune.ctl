c:\bbs\utils\
c:\bbs\games\
c:\bbs\comms\
